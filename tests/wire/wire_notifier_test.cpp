// The register's entry on the winch's own display: the recording rate's warning is in its state
// (which the ship network publishes) with the rate the banner shows, and leaves both together.
#include "core/banner_provider.h"
#include "gateway/gateway_taps.h"
#include "support/console_capture.h"
#include "wire/wire_file.h"
#include "wire/wire_provider.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace kestrow {
namespace {

using testing::processEventsUntil;

TEST(WireNotifier, ARecordingRateBelowTheFactorsNeedIsInTheStateAndTheBannerUntilItHolds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testing::ConsoleCapture console;
    WireRegister reg;
    Wire wire;
    wire.id = QStringLiteral("EM-7");
    wire.kind = WireKind::EmCable;
    wire.nominalLoad = 10000;
    wire.length = 6000;
    wire.factor = 2.5; // 3 Hz needed
    wire.installed = QDate(2026, 1, 1);
    reg.wires.push_back(wire);
    reg.inUse = wire.id;
    ASSERT_EQ(writeWireFile(wireFilePath(dir.path()), reg), QString());

    std::int64_t now = 1'000'000;
    Registry registry;
    const QString folder = dir.path();
    registry.overrideWith(wireProvider, [&now, folder](ProviderRef &ref) {
        return std::make_unique<WireNotifier>(
            ref, folder,
            WireNotifier::Clocks{[&now] { return now; }, [] { return 1'800'000'000'000; }});
    });
    WireNotifier &notifier = registry.notifier(wireProvider);
    ASSERT_TRUE(processEventsUntil([&] { return registry.read(wireProvider).inUse.has_value(); }))
        << registry.read(wireProvider).fileProblem.toStdString();
    GatewayTaps &taps = registry.read(gatewayTapsProvider);
    taps.linkChanges.notify(LinkState{LinkState::Kind::Live, 0});
    const auto rateBanners = [&] {
        std::vector<QString> texts;
        for (const Banner &banner : registry.read(bannerProvider).banners())
            if (banner.text.startsWith(QStringLiteral("记录频率不足")))
                texts.push_back(banner.text);
        return texts;
    };
    // Frames every period ms for seconds, the notifier's 1 s tick after each second.
    const auto feed = [&](int periodMs, int seconds) {
        for (int ms = 0; ms < seconds * 1000; ms += 10) {
            now += 10;
            if (ms % periodMs == 0)
                taps.statusFrames.notify(StatusFrame{.tension = 1000, .depth = 500});
            if (ms % 1000 == 990)
                notifier.tick();
        }
    };

    feed(500, 12); // 2 Hz
    const auto shortfall = registry.read(wireProvider).recordingShort;
    ASSERT_TRUE(shortfall);
    EXPECT_NEAR(shortfall->rate, 2, 0.11);
    EXPECT_EQ(shortfall->needed, 3);
    EXPECT_EQ(rateBanners(), std::vector<QString>{recordingRateText(shortfall->rate, 3)});

    feed(100, 5); // 10 Hz, not yet held for 10 s
    EXPECT_TRUE(registry.read(wireProvider).recordingShort);
    feed(100, 11);
    EXPECT_FALSE(registry.read(wireProvider).recordingShort);
    EXPECT_TRUE(rateBanners().empty());
    registry.teardown();
}

} // namespace
} // namespace kestrow
