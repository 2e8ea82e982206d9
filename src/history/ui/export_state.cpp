/*
 * Runs one export at a time for the export screen and turns its reports into a status text and a
 * progress share. The constructor asks the history service for the casts and fills the list when
 * the answer arrives. Each export call hands the service a callback made by reporter() and keeps
 * the returned handle for cancel(); the callback stores each report and signals the change. A
 * running flag, raised in reporter() and lowered by a finished report, makes further requests be
 * ignored meanwhile.
 */
#include "history/ui/export_state.h"

#include "core/clock.h"
#include "core/provider_scope.h"
#include "history/ui/cast_list.h"

#include <QPointer>
#include <QVariantMap>

#include <array>

namespace kestrow {
namespace {

struct Range {
    const char *label;
    std::int64_t ms;
};
// ranges() shows these labels and exportRange() takes an index into the same table, so the order
// here is what ties a label to its length.
constexpr std::array<Range, 3> kRanges{{
    {"最近 1 小时", 3'600'000},
    {"最近 12 小时", 12 * 3'600'000LL},
    {"最近 24 小时", 24 * 3'600'000LL},
}};

} // namespace

QString exportStatusText(const ExportProgress &progress)
{
    if (!progress.finished) {
        return progress.rowsTotal > 0 ? QStringLiteral("正在导出 %1 / %2 行")
                                            .arg(progress.rowsWritten)
                                            .arg(progress.rowsTotal)
                                      : QStringLiteral("正在导出 %1 行").arg(progress.rowsWritten);
    }
    // Cancelling is tested before failure, so a cancelled export that also carries an error reads
    // as cancelled.
    if (progress.cancelled)
        return QStringLiteral("已取消导出");
    if (progress.failure != ExportFailure::None || !progress.error.isEmpty()) {
        // An error text without a failure kind is worded as WriteFailed.
        const ExportFailure failure =
            progress.failure != ExportFailure::None ? progress.failure : ExportFailure::WriteFailed;
        return QStringLiteral("导出失败：") + exportFailureText(failure);
    }
    if (progress.onDisplay)
        return QStringLiteral("未检测到U盘，已保存到本机：%1（%2 行）")
            .arg(progress.path)
            .arg(progress.rowsWritten);
    return QStringLiteral("已导出 %1 行到 %2").arg(progress.rowsWritten).arg(progress.path);
}

ExportState::ExportState(QObject *parent)
    : QObject(parent)
    , m_history(ProviderScope::root().notifier(historyProvider))
{
    m_history.readCasts(
        [self = QPointer<ExportState>(this)](std::vector<CastSummary> casts, QString error) {
            // The guarded pointer is null once this object is destroyed, so a late answer is
            // dropped.
            if (!self)
                return;
            // Newest first; casts with equal start times keep the order they came in.
            std::stable_sort(casts.begin(), casts.end(),
                             [](const auto &a, const auto &b) { return a.startMs > b.startMs; });
            self->m_casts.clear();
            for (const CastSummary &cast : casts) {
                self->m_casts.append(
                    QVariantMap{{QStringLiteral("number"), cast.number},
                                {QStringLiteral("label"), QStringLiteral("#%1  %2  %3")
                                                              .arg(cast.number)
                                                              .arg(castStartText(cast.startMs))
                                                              .arg(castDurationText(cast))}});
            }
            if (!error.isEmpty())
                self->m_status = QStringLiteral("读取失败：") + error;
            emit self->castsChanged();
            // The status text is announced by progressChanged, so a read error needs this signal
            // besides castsChanged.
            emit self->progressChanged();
        });
}

ExportState::~ExportState()
{
    // Nobody would learn where the file went: stop writing it (no file is left behind).
    if (m_running)
        m_handle.cancel();
}

QStringList ExportState::ranges()
{
    QStringList labels;
    for (const Range &range : kRanges)
        labels.append(QString::fromUtf8(range.label));
    return labels;
}

double ExportState::progress() const
{
    if (m_progress.finished)
        return m_progress.error.isEmpty() && !m_progress.cancelled ? 1.0 : 0.0;
    if (m_progress.rowsTotal <= 0)
        return 0;
    // The cap holds the share at 1 if more rows are written than were counted: 1050 of 1000 gives
    // 1.0, not 1.05.
    return std::min(1.0, static_cast<double>(m_progress.rowsWritten) /
                             static_cast<double>(m_progress.rowsTotal));
}

std::function<void(const ExportProgress &)> ExportState::reporter()
{
    // This runs while the service call's arguments are evaluated, so a finished report delivered
    // during that call is not overwritten afterwards.
    m_running = true;
    m_progress = {};
    m_status = exportStatusText(m_progress);
    emit progressChanged();
    // Each callback keeps its own export number. Once export 2 has started, a late report from
    // export 1 no longer matches m_export and is dropped.
    return [self = QPointer<ExportState>(this), id = ++m_export](const ExportProgress &p) {
        if (!self || id != self->m_export)
            return;
        self->m_progress = p;
        self->m_running = !p.finished;
        self->m_status = exportStatusText(p);
        emit self->progressChanged();
    };
}

void ExportState::exportCast(int number)
{
    if (m_running)
        return;
    m_handle = m_history.exportCast(number, reporter());
}

void ExportState::exportRange(int index)
{
    if (m_running || index < 0 || static_cast<size_t>(index) >= kRanges.size())
        return;
    const auto &clock = m_history.settings().clock;
    // The time is read once so both ends agree: at 100,000,000 ms, index 0 exports from 96,400,000
    // to 100,000,000.
    const std::int64_t now = clock ? clock() : clock::utcMs();
    m_handle = m_history.exportRange(now - kRanges[static_cast<size_t>(index)].ms, now, reporter());
}

void ExportState::exportWireLog()
{
    if (m_running)
        return;
    m_handle = m_history.exportWireLog(reporter());
}

void ExportState::cancel()
{
    // The running flag stays up here; it falls when the finished report arrives.
    if (m_running)
        m_handle.cancel();
}

} // namespace kestrow
