#pragma once

#include "core/registry.h"
#include "history/history_records.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// What "作业记录" says of a cast's wire: "钢缆 A1 · 最小安全系数 2.7 · 最大 93% SWL · 报警 1 次".
QString castWireText(const CastSummary &cast);

class HistoryService;

/// A cast's start in local time: "2026-12-17 14:05:09".
QString castStartText(std::int64_t utcMs);
/// A cast's length as hours, minutes and seconds: "12:03:09"; a running cast's so far, marked.
QString castDurationText(const CastSummary &cast);
QString depthText(double metres);
QString tensionText(double kilograms);
/// A round scale maximum at or above value (1, 2 or 5 times a power of ten); 1 for nothing.
double roundScale(double value);

/// An alarm raised during the opened cast, for its mark on the plot.
struct CastAlarmMark {
    std::int64_t utcMs = 0;
    bool warning = false; // the tension warning, not an alarm
    bool operator==(const CastAlarmMark &) const = default;
};

/// "作业记录": the casts newest first, read from the wire log, and the one opened for the plot.
class CastList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString error READ error NOTIFY rowsChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY rowsChanged)
    Q_PROPERTY(int opened READ opened NOTIFY openedChanged)
    Q_PROPERTY(QString openedTitle READ openedTitle NOTIFY openedChanged)
    Q_PROPERTY(QString maxDepthText READ maxDepthText NOTIFY openedChanged)
    Q_PROPERTY(QString maxTensionText READ maxTensionText NOTIFY openedChanged)
    Q_PROPERTY(QString fromText READ fromText NOTIFY openedChanged)
    Q_PROPERTY(QString toText READ toText NOTIFY openedChanged)
    Q_PROPERTY(QString seriesError READ seriesError NOTIFY openedChanged)
    /// The opened cast's wire: "钢缆 A1 · 最小安全系数 2.7 · 最大 93% SWL · 报警 1 次", or "".
    Q_PROPERTY(QString openedWireText READ openedWireText NOTIFY openedChanged)
    /// The opened cast's wire's SWL (0: no wire), where its plot draws SWL and 90 % of it.
    Q_PROPERTY(double openedSwl READ openedSwl NOTIFY openedChanged)
    Q_PROPERTY(int plotWidth READ plotWidth WRITE setPlotWidth NOTIFY plotWidthChanged)
    Q_PROPERTY(QString recordingFault READ recordingFault NOTIFY recordingFaultChanged)

public:
    /// Asks the wire log (historyProvider) for its casts.
    explicit CastList(QObject *parent = nullptr);

    /// Each row: number, start, duration, depth and tension texts.
    QVariantList rows() const;
    QString error() const { return m_error; }
    bool isLoading() const { return m_loading; }
    /// The row whose cast is opened, -1 for none.
    int opened() const { return m_opened; }
    QString openedTitle() const;
    QString maxDepthText() const;
    QString maxTensionText() const;
    QString fromText() const;
    QString toText() const;
    /// The series' read failure, else the alarm times' one.
    QString seriesError() const;
    QString openedWireText() const;
    double openedSwl() const;
    /// The plot's width in columns: a cast is read reduced to one min/max column per pixel.
    int plotWidth() const { return m_plotWidth; }
    void setPlotWidth(int width);
    /// Why nothing is being recorded, in the operator's words; empty while recording runs.
    QString recordingFault() const { return m_recordingFault; }

    /// Reads the casts again, keeping the opened cast open if it is still listed.
    Q_INVOKABLE void refresh();
    /// Opens the cast of this row: reads its series for the plot.
    Q_INVOKABLE void open(int row);

    /// The opened cast's series, once read (no columns before).
    const CastSeries &series() const { return m_series; }
    /// The alarms raised while the opened cast ran, oldest first (none before they are read).
    const std::vector<CastAlarmMark> &alarmMarks() const { return m_alarmMarks; }

signals:
    void rowsChanged();
    void openedChanged();
    void plotWidthChanged();
    void recordingFaultChanged();

private:
    void readSeries();
    void readAlarmMarks(quint64 request);

    void followRecording(const HistoryState &state);

    HistoryService &m_history;
    Subscription m_recordingWatch;
    QString m_recordingFault;
    std::vector<CastSummary> m_casts; // newest first
    QString m_error;
    bool m_loading = false;
    int m_opened = -1;
    int m_plotWidth = 0;
    CastSeries m_series;
    std::vector<CastAlarmMark> m_alarmMarks;
    QString m_alarmError;
    quint64 m_seriesRequest = 0; // only the newest request's answer is shown
};

} // namespace kestrow
