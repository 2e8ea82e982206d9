#pragma once

#include "history/history_service.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// The text the export screen shows for an export's progress or outcome.
QString exportStatusText(const ExportProgress &progress);

/// "导出": writes a cast, or the last hours, as CSV through the wire log; shows the progress,
/// can cancel, and says where the file went. Closing the screen cancels a running export.
class ExportState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList casts READ casts NOTIFY castsChanged)
    Q_PROPERTY(QStringList ranges READ ranges CONSTANT)
    Q_PROPERTY(bool running READ isRunning NOTIFY progressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY progressChanged)
    Q_PROPERTY(QString path READ path NOTIFY progressChanged)

public:
    /// Asks the wire log (historyProvider) for its casts.
    explicit ExportState(QObject *parent = nullptr);
    ~ExportState() override;

    /// Each: number and a label ("#3  2026-12-17 14:05:09  1:02:03").
    QVariantList casts() const { return m_casts; }
    /// The time ranges offered, each ending now.
    static QStringList ranges();
    bool isRunning() const { return m_running; }
    /// Share of rows written, 0 to 1; 0 while the total is unknown.
    double progress() const;
    QString statusText() const { return m_status; }
    /// Where the last export went; "" until one succeeded.
    QString path() const { return m_progress.path; }

    /// Exports the cast with this number; ignored while an export runs.
    Q_INVOKABLE void exportCast(int number);
    /// Exports the frames of the range at this index of ranges(), up to now.
    Q_INVOKABLE void exportRange(int index);
    /// The wire log, one row per cast.
    Q_INVOKABLE void exportWireLog();
    Q_INVOKABLE void cancel();

signals:
    void castsChanged();
    void progressChanged();

private:
    std::function<void(const ExportProgress &)> reporter();

    HistoryService &m_history;
    QVariantList m_casts;
    ExportHandle m_handle;
    ExportProgress m_progress;
    bool m_running = false;
    QString m_status;
    quint64 m_export = 0; // answers of an earlier export are ignored
};

} // namespace kestrow
