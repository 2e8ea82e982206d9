#pragma once

#include "history/ui/cast_source.h"
#include "history/ui/plot_decimation.h"
#include "providers/registry.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// The wire log's casts, as the cast screens read them.
extern const ValueProvider<CastSource> castSourceProvider;

/// A cast's start in local time: "2026-12-17 14:05:09".
QString castStartText(qint64 utcMs);
/// A length of time as hours, minutes and seconds: "12:03:09"; "进行中" for a running cast.
QString castDurationText(const CastSummary &cast);
QString depthText(double metres);
QString tensionText(double kilograms);

/// "作业记录": the casts newest first, and the one opened for the plot.
class CastList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int opened READ opened NOTIFY openedChanged)
    Q_PROPERTY(QString openedTitle READ openedTitle NOTIFY openedChanged)
    Q_PROPERTY(QString maxDepthText READ maxDepthText NOTIFY openedChanged)
    Q_PROPERTY(QString maxTensionText READ maxTensionText NOTIFY openedChanged)
    Q_PROPERTY(QString fromText READ fromText NOTIFY openedChanged)
    Q_PROPERTY(QString toText READ toText NOTIFY openedChanged)

public:
    /// Reads the casts once from castSourceProvider.
    explicit CastList(QObject *parent = nullptr);

    /// Each row: number, start, duration, depth and tension texts.
    QVariantList rows() const;
    /// The row whose cast is opened, -1 for none.
    int opened() const { return m_opened; }
    QString openedTitle() const;
    QString maxDepthText() const;
    QString maxTensionText() const;
    QString fromText() const;
    QString toText() const;

    /// Reads the casts again, keeping the opened cast open if it is still listed.
    Q_INVOKABLE void refresh();
    /// Opens the cast of this row: reads its frames for the plot.
    Q_INVOKABLE void open(int row);

    const std::vector<CastSample> &samples() const { return m_samples; }
    qint64 fromMs() const { return m_fromMs; }
    qint64 toMs() const { return m_toMs; }
    const SeriesPeaks &peaks() const { return m_peaks; }

signals:
    void rowsChanged();
    void openedChanged();

private:
    CastSource &m_source;
    std::vector<CastSummary> m_casts; // newest first
    int m_opened = -1;
    std::vector<CastSample> m_samples;
    qint64 m_fromMs = 0;
    qint64 m_toMs = 0;
    SeriesPeaks m_peaks;
};

} // namespace kestrow
