// Interim: the facing class compiles and publishes its initial state; storage, casts, reads and
// export follow in the next commits.
#include "history/history_service.h"

#include <QObject>

namespace kestrow {

class HistoryWriter {};
class HistoryReader {};
class RawStreamWriter {};
class CastDetector {};

HistoryService::HistoryService(HistorySettings settings)
    : m_settings(std::move(settings))
    , m_context(std::make_unique<QObject>())
{}

HistoryService::~HistoryService() = default;

void HistoryService::recordFrame(std::int64_t, double, double, double) {}
void HistoryService::recordLinkState(const QString &) {}
void HistoryService::recordCalibration(std::int64_t, int, int, double, double) {}
void HistoryService::recordAlarm(std::int64_t, const QString &, const QString &, AlarmTransition,
                                 double, double)
{}
void HistoryService::recordRawLine(std::int64_t, std::string_view) {}

void HistoryService::readCasts(std::function<void(std::vector<CastSummary>, QString)> done)
{
    done({}, QStringLiteral("not yet"));
}
void HistoryService::readCastSeries(int, int, std::function<void(CastSeries)> done)
{
    done(CastSeries{{}, {}, QStringLiteral("not yet")});
}
void HistoryService::readAlarmEvents(std::int64_t, std::int64_t,
                                     std::function<void(std::vector<AlarmEvent>, QString)> done)
{
    done({}, QStringLiteral("not yet"));
}
void HistoryService::readCalibrationChanges(
    std::int64_t, std::int64_t, std::function<void(std::vector<CalibrationChange>, QString)> done)
{
    done({}, QStringLiteral("not yet"));
}
ExportHandle HistoryService::exportCast(int, std::function<void(const ExportProgress &)>,
                                        const QString &)
{
    return {};
}
ExportHandle HistoryService::exportRange(std::int64_t, std::int64_t,
                                         std::function<void(const ExportProgress &)>,
                                         const QString &)
{
    return {};
}
void HistoryService::flush(std::function<void()> done)
{
    done();
}
void HistoryService::dispose()
{
    StateNotifier::dispose();
}
void HistoryService::onWriterStatus(bool) {}
void HistoryService::onCastRestored(std::optional<CastSummary>, int) {}
void HistoryService::feedDetector(const HistoryFrame &) {}
void HistoryService::post(std::function<void()>) {}

const NotifierProvider<HistoryService> historyProvider{
    "historyProvider",
    [](ProviderRef &) { return std::make_unique<HistoryService>(HistorySettings{}); }};

} // namespace kestrow
