/*
 * Feeds the list of casts and the figures of the opened one to QML, with text helpers for both.
 * refresh reads the casts and open picks one by row; open, like a new plot width, then starts a
 * series read and an alarm read that answer separately. These answers come through callbacks that
 * first check whether the list still exists. m_opened is an index into m_casts, so whatever
 * replaces m_casts must set it anew.
 */
#include "history/ui/cast_list.h"

#include "core/provider_scope.h"
#include "history/history_service.h"

#include <QDateTime>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace kestrow {

QString castStartText(std::int64_t utcMs)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString castDurationText(const CastSummary &cast)
{
    // Whole seconds, with a negative length held at zero. 43389000 ms gives 43389 s, thus 12
    // hours, 3 minutes and 9 seconds: "12:03:09". Hours are not padded, so 65 s reads "0:01:05".
    const std::int64_t seconds = std::max<std::int64_t>(0, cast.durationMs() / 1000);
    const QString text = QStringLiteral("%1:%2:%3")
                             .arg(seconds / 3600)
                             .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return cast.running() ? QStringLiteral("进行中 ") + text : text;
}

QString depthText(double metres)
{
    return QString::number(metres, 'f', 1) + QStringLiteral(" m");
}

QString tensionText(double kilograms)
{
    return QString::number(kilograms, 'f', 0) + QStringLiteral(" kg");
}

double roundScale(double value)
{
    // Written as a negated test so that NaN, for which the comparison is false, also gives 1, as
    // zero and negative values do.
    if (!(value > 0) || !std::isfinite(value))
        return 1;
    // The power of ten at or below value. For 730 it is 100, and 1, 2 and 5 times 100 fall short,
    // so the scale is 1000; 120 gives 200 and 0.3 gives 0.5.
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double step : {1.0, 2.0, 5.0, 10.0}) {
        if (step * power >= value)
            return step * power;
    }
    return 10 * power;
}

CastList::CastList(QObject *parent)
    : QObject(parent)
    , m_history(ProviderScope::root().notifier(historyProvider))
{
    m_recordingWatch = ProviderScope::root().watch(
        historyProvider, [this](const HistoryState &state) { followRecording(state); });
    // The current state is applied by hand, without relying on the watch to deliver it;
    // followRecording drops a repeat of the same fault text.
    followRecording(m_history.state());
    refresh();
}

void CastList::followRecording(const HistoryState &state)
{
    const QString fault = recordingFaultText(state.fault);
    if (fault == m_recordingFault)
        return;
    m_recordingFault = fault;
    emit recordingFaultChanged();
}

QString castWireText(const CastSummary &cast)
{
    if (cast.wire.isEmpty())
        return {};
    const auto factor = cast.minSafetyFactor();
    return QStringLiteral("钢缆 %1 · 最小安全系数 %2 · 最大 %3% SWL · 报警 %4 次")
        .arg(cast.wire, factor ? QString::number(*factor, 'f', 1) : QStringLiteral("—"),
             QString::number(cast.maxSwlPercent().value_or(0), 'f', 0))
        .arg(cast.alarmsRaised);
}

QVariantList CastList::rows() const
{
    QVariantList rows;
    rows.reserve(static_cast<qsizetype>(m_casts.size()));
    for (const CastSummary &cast : m_casts) {
        rows.append(QVariantMap{{QStringLiteral("number"), cast.number},
                                {QStringLiteral("start"), castStartText(cast.startMs)},
                                {QStringLiteral("duration"), castDurationText(cast)},
                                {QStringLiteral("depth"), depthText(cast.maxDepth)},
                                {QStringLiteral("tension"), tensionText(cast.maxTension)},
                                {QStringLiteral("wire"), cast.wire}});
    }
    return rows;
}

QString CastList::openedTitle() const
{
    if (m_opened < 0)
        return {};
    const CastSummary &cast = m_casts[static_cast<size_t>(m_opened)];
    return QStringLiteral("#%1  %2").arg(cast.number).arg(castStartText(cast.startMs));
}

QString CastList::maxDepthText() const
{
    return m_opened < 0 ? QString() : depthText(m_casts[static_cast<size_t>(m_opened)].maxDepth);
}

QString CastList::maxTensionText() const
{
    return m_opened < 0 ? QString()
                        : tensionText(m_casts[static_cast<size_t>(m_opened)].maxTension);
}

QString CastList::fromText() const
{
    return m_opened < 0 ? QString() : castStartText(m_casts[static_cast<size_t>(m_opened)].startMs);
}

QString CastList::toText() const
{
    if (m_opened < 0)
        return {};
    const CastSummary &cast = m_casts[static_cast<size_t>(m_opened)];
    return castStartText(cast.endMs.value_or(cast.lastFrameMs));
}

QString CastList::openedWireText() const
{
    return m_opened < 0 ? QString() : castWireText(m_casts[static_cast<size_t>(m_opened)]);
}

// Also 0 for a cast without a wire name; CastPlot draws no line for a limit of 0.
double CastList::openedSwl() const
{
    return m_opened < 0 || m_casts[static_cast<size_t>(m_opened)].wire.isEmpty()
               ? 0
               : m_casts[static_cast<size_t>(m_opened)].wireSwl;
}

QString CastList::seriesError() const
{
    return m_series.error.isEmpty() ? m_alarmError : m_series.error;
}

void CastList::setPlotWidth(int width)
{
    if (width == m_plotWidth)
        return;
    m_plotWidth = width;
    emit plotWidthChanged();
    // Unlike open, this keeps the old series until the new one arrives, so the plot does not go
    // blank during a resize.
    readSeries();
}

void CastList::refresh()
{
    m_loading = true;
    // Sent before the read because the loading property shares this signal.
    emit rowsChanged();
    // The list may be gone (its screen closed) before the answer comes.
    m_history.readCasts(
        [self = QPointer<CastList>(this)](std::vector<CastSummary> casts, QString error) {
            if (!self)
                return;
            // Rows shift when casts are added, so the opened cast is remembered by number. If cast
            // 7 is open in row 0 and cast 8 comes in above it, m_opened becomes 1.
            const int openedNumber =
                self->m_opened < 0 ? -1 : self->m_casts[static_cast<size_t>(self->m_opened)].number;
            self->m_loading = false;
            self->m_error = error;
            self->m_casts = std::move(casts);
            std::stable_sort(self->m_casts.begin(), self->m_casts.end(),
                             [](const auto &a, const auto &b) { return a.startMs > b.startMs; });
            const auto kept = std::find_if(self->m_casts.begin(), self->m_casts.end(),
                                           [&](const auto &c) { return c.number == openedNumber; });
            self->m_opened =
                kept == self->m_casts.end() ? -1 : static_cast<int>(kept - self->m_casts.begin());
            // The opened cast is no longer listed, so its series and alarm marks are dropped with
            // it.
            if (self->m_opened < 0) {
                self->m_series = {};
                self->m_alarmMarks.clear();
                self->m_alarmError.clear();
            }
            emit self->rowsChanged();
            emit self->openedChanged();
        });
}

void CastList::open(int row)
{
    if (row < 0 || static_cast<size_t>(row) >= m_casts.size())
        return;
    m_opened = row;
    // Cleared before the signal so that no listener pairs the new title with the previous cast's
    // curves.
    m_series = {};
    m_alarmMarks.clear();
    m_alarmError.clear();
    emit openedChanged();
    readSeries();
}

void CastList::readSeries()
{
    if (m_opened < 0 || m_plotWidth <= 0)
        return;
    // A new request makes earlier ones stale: if request 2 starts before request 1 has answered,
    // the late answer 1 is dropped. The alarm read uses the same number.
    const quint64 request = ++m_seriesRequest;
    m_history.readCastSeries(m_casts[static_cast<size_t>(m_opened)].number, m_plotWidth,
                             [self = QPointer<CastList>(this), request](CastSeries series) {
                                 if (!self || request != self->m_seriesRequest)
                                     return;
                                 self->m_series = std::move(series);
                                 emit self->openedChanged();
                             });
    readAlarmMarks(request);
}

void CastList::readAlarmMarks(quint64 request)
{
    const CastSummary &cast = m_casts[static_cast<size_t>(m_opened)];
    // The range passed below goes one millisecond past this end, so an alarm raised at the very
    // last moment lies within it.
    const std::int64_t end = cast.endMs.value_or(cast.lastFrameMs);
    m_history.readAlarmEvents(
        cast.startMs, end + 1,
        [self = QPointer<CastList>(this), request](std::vector<AlarmEvent> events, QString error) {
            if (!self || request != self->m_seriesRequest)
                return;
            self->m_alarmError = error;
            self->m_alarmMarks.clear();
            for (const AlarmEvent &event : events) {
                // Only the raising leaves a mark; other transitions of the same alarm are skipped.
                if (event.transition == AlarmTransition::Raised)
                    self->m_alarmMarks.push_back(
                        {event.utcMs, event.alarmId == QLatin1String(kTensionWarningKey)});
            }
            emit self->openedChanged();
        });
}

} // namespace kestrow
