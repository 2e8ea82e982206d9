#pragma once

#include <QtQml/qqmlextensionplugin.h>

// Every static QML module of the display, for each program that loads MyApp; included by one
// source file of that program.
Q_IMPORT_QML_PLUGIN(KestrowPlugin)
Q_IMPORT_QML_PLUGIN(Kestrow_CorePlugin)
Q_IMPORT_QML_PLUGIN(Kestrow_GaugePlugin)
Q_IMPORT_QML_PLUGIN(Kestrow_TrendPlugin)
Q_IMPORT_QML_PLUGIN(Kestrow_KeypadPlugin)
Q_IMPORT_QML_PLUGIN(Kestrow_CalibrationPlugin)
Q_IMPORT_QML_PLUGIN(Kestrow_HistoryPlugin)
Q_IMPORT_QML_PLUGIN(Kestrow_AlarmsPlugin)
Q_IMPORT_QML_PLUGIN(Kestrow_DisplayPlugin)
Q_IMPORT_QML_PLUGIN(Kestrow_WirePlugin)
Q_IMPORT_QML_PLUGIN(Kestrow_AccessPlugin)
