#pragma once

#include "core/palette.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// The palette as the QML theme reads it, so QML and C++ draw from the same colours.
class ThemeColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor pageBackground READ pageBackground CONSTANT)
    Q_PROPERTY(QColor card READ card CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor faintText READ faintText CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor speed READ speed CONSTANT)
    Q_PROPERTY(QColor tension READ tension CONSTANT)
    Q_PROPERTY(QColor alarm READ alarm CONSTANT)
    Q_PROPERTY(QColor warning READ warning CONSTANT)
    Q_PROPERTY(QColor bannerText READ bannerText CONSTANT)
    Q_PROPERTY(QColor bannerFlashDark READ bannerFlashDark CONSTANT)
    Q_PROPERTY(QColor remoteLabel READ remoteLabel CONSTANT)
    Q_PROPERTY(QColor noteFill READ noteFill CONSTANT)

public:
    using QObject::QObject;

    QColor pageBackground() const { return of(&palette::Palette::pageBackground); }
    QColor card() const { return of(&palette::Palette::card); }
    QColor text() const { return of(&palette::Palette::text); }
    QColor faintText() const { return of(&palette::Palette::faintText); }
    QColor accent() const { return of(&palette::Palette::accent); }
    QColor speed() const { return of(&palette::Palette::speed); }
    QColor tension() const { return of(&palette::Palette::tension); }
    QColor alarm() const { return of(&palette::Palette::alarm); }
    QColor warning() const { return of(&palette::Palette::warning); }
    QColor bannerText() const { return of(&palette::Palette::bannerText); }
    QColor bannerFlashDark() const { return QColor::fromRgba(palette::kBannerFlashDark); }
    QColor remoteLabel() const { return QColor::fromRgba(palette::kRemoteLabel); }
    QColor noteFill() const { return QColor::fromRgba(palette::kNoteFill); }

private:
    static QColor of(palette::Argb palette::Palette::*role)
    {
        return QColor::fromRgba(palette::kDay.*role);
    }
};

} // namespace kestrow
