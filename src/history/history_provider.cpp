// The history's entry in the registry: it joins the taps, the wire and the banner stack.
#include "history/history_service.h"

#include "calibration/calibration_trail.h"
#include "core/banner_provider.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/console.h"
#include "gateway/gateway_taps.h"
#include "gateway/link_state.h"
#include "history/history_settings.h"
#include "preferences/preferences_backend.h"

#include <memory>
#include <optional>
#include <vector>

namespace kestrow {

namespace {

// The history records what the gateway sends and what the operator commits; it joins the taps
// when it is created, so a history created at start-up records from the first line on.
void followTaps(ProviderRef &ref, HistoryService &history)
{
    auto &gateway = ref.read(gatewayTapsProvider);
    auto &trail = ref.read(calibrationTrailProvider);
    auto &audit = ref.read(auditTrailProvider);
    auto subscriptions = std::make_shared<std::vector<Subscription>>();
    subscriptions->push_back(gateway.lines.add(
        [&history](std::string_view line) { history.recordRawLine(clock::utcMs(), line); }));
    subscriptions->push_back(gateway.statusFrames.add([&history](const StatusFrame &frame) {
        history.recordFrame(frame.utcMs, frame.speed, frame.tension, frame.depth);
    }));
    subscriptions->push_back(gateway.linkChanges.add(
        [&history, last = std::optional<LinkState::Kind>()](const LinkState &state) mutable {
            if (last == state.kind) // the seconds of a silence count on; the kind is the change
                return;
            last = state.kind;
            history.recordLinkState(linkKindName(state.kind));
        }));
    subscriptions->push_back(
        trail.commits.add([&history](int list, int index, double old, double value) {
            history.recordCalibration(clock::utcMs(), list, index, old, value);
        }));
    subscriptions->push_back(
        audit.rows.add([&history](const AuditRow &row) { history.recordAudit(row); }));
    ref.onDispose([subscriptions] { subscriptions->clear(); });
}

const QString kRecordingBanner = QStringLiteral("recording");

// Every page tells the operator while nothing is being recorded, and the banner goes the moment
// recording runs again. The flag is shared: the listener list keeps one copy of the lambda and
// the first call below uses another.
void showRecordingStopped(ProviderRef &ref, HistoryService &history)
{
    const auto follow = [&ref, shown = std::make_shared<bool>(false)](const HistoryState &state) {
        if (state.recordingStopped == *shown)
            return;
        *shown = state.recordingStopped;
        BannerNotifier &banners = ref.registry().notifier(bannerProvider);
        if (*shown)
            banners.show(kRecordingBanner, QStringLiteral("记录已停止"), bannerOrder::history);
        else
            banners.hide(kRecordingBanner);
    };
    history.addListener(follow);
    follow(history.state());
}

} // namespace

std::unique_ptr<HistoryService> makeHistoryService(ProviderRef &ref, HistorySettings settings)
{
    auto history = std::make_unique<HistoryService>(std::move(settings));
    // A follower's exports are of the followed winch; its name comes with its state.
    const Config &config = ref.read(configProvider);
    history->setWinch(config.follow.enabled() ? config.follow.winch : config.winch.id,
                      config.winch.name);
    followTaps(ref, *history);
    followWire(ref, *history);
    showRecordingStopped(ref, *history);
    return history;
}

const ValueProvider<HistorySettings> historySettingsProvider{
    "historySettingsProvider", [](ProviderRef &) {
        const QString folder = appDataFolder();
        if (folder.isEmpty())
            console::writeLine(QStringLiteral("History: no data folder; recording stopped"));
        return std::make_unique<HistorySettings>(HistorySettings::forFolder(folder));
    }};

const NotifierProvider<HistoryService> historyProvider{
    "historyProvider",
    [](ProviderRef &ref) { return makeHistoryService(ref, ref.read(historySettingsProvider)); }};

} // namespace kestrow
