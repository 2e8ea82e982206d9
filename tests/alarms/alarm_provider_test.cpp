/*
 * Drives the alarm rules from status frame to banner, tone, console line, history record and
 * preferences file. A test takes the notifier from alarms(), which first lets the stored limits
 * load, then feeds frames through the client and reads the result back from the registry. Time
 * moves only when a test advances `now`, so an on-delay runs out through a clock step followed by
 * a tick or a new frame, or is set to 0 to make a single frame enough. The last test leaves the
 * registry out and checks how limits are read straight from a preferences file.
 */
#include "alarm_notifier_fixture.h"
#include "alarms/alarm_limits_store.h"
#include "alarms/alarm_provider.h"
#include "alarms/annunciator.h"
#include "alarms/recording_annunciator.h"
#include "core/banner_provider.h"
#include "core/clock.h"
#include "gateway/winch_provider.h"
#include "history/history_service.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"
#include "support/console_capture.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace kestrow {
namespace {

using std::chrono::milliseconds;
using testing::ConsoleCapture;
using testing::processEventsUntil;
using Json = nlohmann::ordered_json;

// Follows one alarm through its life with the default limits, 4400 for the tension warning and
// 5000 for the alarm. The frame alone raises nothing: the on-delay has to pass on the test's clock
// and tick() has to look again.
TEST_F(AlarmNotifierTest, AFrameOverTheLimitRaisesAfterTheDelaySoundsAndATapSilences)
{
    AlarmNotifier &notifier = alarms();
    // 5120 is over both tension limits, so the warning and the alarm start their delay on the same
    // frame.
    frame(0, 5120);
    EXPECT_TRUE(state().active.empty()); // still within the on-delay
    now += milliseconds(600);
    notifier.tick();

    ASSERT_EQ(state().active.size(), 1u); // the warning gives way to the alarm beside it
    EXPECT_EQ(alarmBannerText(state().active[0]), QStringLiteral("张力过高 5120 kg"));
    EXPECT_TRUE(state().sounding);
    EXPECT_EQ(state().tensionLevel, LimitLevel::Alarm);
    // One entry for two raised conditions: the annunciator is told when the sound changes, not
    // once per alarm.
    EXPECT_EQ(toneCalls, std::vector<bool>{true});

    notifier.acknowledge(AlarmId::TensionAlarm);
    EXPECT_EQ(toneCalls, (std::vector<bool>{true, false}));
    ASSERT_EQ(state().active.size(), 1u);
    EXPECT_EQ(state().active[0].phase, AlarmPhase::Acknowledged);

    // 4500 lies between 4400 and 5000. The acknowledged alarm can end here because its condition
    // has gone, and the warning it was covering becomes visible.
    frame(0, 4500); // back past the alarm's band, still over the warning
    ASSERT_EQ(state().active.size(), 1u);
    // The banner still reads 5120 with the tension at 4500, because it shows the worst value
    // reached. The console line below carries the value at the moment of clearing instead.
    EXPECT_EQ(alarmBannerText(state().active[0]), QStringLiteral("张力预警 5120 kg"));
    EXPECT_EQ(state().tensionLevel, LimitLevel::Warning);
    EXPECT_FALSE(state().sounding);
    EXPECT_TRUE(console.lines().contains(
        QStringLiteral("Alarm cleared: tension alarm, value 4500, limit 5000")));
}

// Checks the order of the active list, its copy in the shared banner stack, and the changes
// reported to the sink.
TEST_F(AlarmNotifierTest, BannersAreNewestFirstAndEveryChangeReachesTheSink)
{
    AlarmNotifier &notifier = alarms();
    std::vector<AlarmChange> changes;
    notifier.setChangeSink([&](const AlarmChange &change) { changes.push_back(change); });
    // The sink is already in place here, yet the count of four at the end has no entry for this
    // call: a new on-delay is not reported as a change.
    ASSERT_TRUE(notifier.setLimit(LimitField::OnDelay, 0).isEmpty());

    frame(10200, 1000);
    // The speed stays over its limit in this frame, so the speed alarm remains and the tension
    // alarm, being newer, goes in front of it.
    frame(10200, 5200);
    ASSERT_EQ(state().active.size(), 2u);
    EXPECT_EQ(alarmBannerText(state().active[0]), QStringLiteral("张力过高 5200 kg"));
    EXPECT_EQ(alarmBannerText(state().active[1]), QStringLiteral("速度过高 10200"));

    // The shared stack shows them in the same order, above the link's, each flashing until
    // acknowledged.
    std::vector<Banner> stack;
    // Keeps only the alarm banners, since the stack also holds others, such as the notice that the
    // slack alarm is off. They are copied, so their ids can still be used after the tap changes
    // the stack.
    for (const Banner &banner : registry.read(bannerProvider).banners())
        if (banner.order == bannerOrder::alarm)
            stack.push_back(banner);
    ASSERT_FALSE(registry.read(bannerProvider).banners().empty());
    EXPECT_EQ(registry.read(bannerProvider).banners()[0].id, stack.at(0).id);
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0].text, QStringLiteral("张力过高 5200 kg"));
    EXPECT_EQ(stack[1].text, QStringLiteral("速度过高 10200"));
    EXPECT_TRUE(stack[0].flashing && stack[1].flashing);
    EXPECT_EQ(stack[0].order, bannerOrder::alarm);

    // Entry 1 is the speed alarm. Its speed is still over the limit, so the tap stops the flashing
    // but leaves the banner in its place.
    registry.notifier(bannerProvider).tap(stack[1].id); // a tap acknowledges
    EXPECT_TRUE(state().sounding);                      // the tension alarm still waits
    EXPECT_FALSE(registry.read(bannerProvider).banners()[1].flashing);
    ASSERT_EQ(changes.size(), 4u); // speed raised, tension alarm and warning raised, speed acked
    EXPECT_EQ(changes[0].id, AlarmId::SpeedAlarm);
    EXPECT_EQ(changes[3].kind, AlarmChangeKind::Acknowledged);
    EXPECT_EQ(changes[3].value, 10200);
    EXPECT_EQ(changes[3].limit, 10000);
}

// A new limit is judged against the last values received. No frame follows the second setLimit, so
// the alarm can only come from the stored 4800.
TEST_F(AlarmNotifierTest, ChangingALimitReEvaluatesAtOnce)
{
    AlarmNotifier &notifier = alarms();
    ASSERT_TRUE(notifier.setLimit(LimitField::OnDelay, 0).isEmpty());
    // 4400 < 4800 < 5000, so only the warning rises.
    frame(0, 4800);
    ASSERT_EQ(state().active.size(), 1u);
    EXPECT_TRUE(state().active[0].isWarning());

    // 4700 is still above the warning limit of 4400, so it is accepted, and 4800 is now over it.
    ASSERT_TRUE(notifier.setLimit(LimitField::TensionAlarm, 4700).isEmpty());
    ASSERT_FALSE(state().active.empty());
    EXPECT_EQ(alarmBannerText(state().active[0]), QStringLiteral("张力过高 4800 kg"));
    EXPECT_EQ(state().active[0].limit, 4700);
}

// setLimit answers with a text when it refuses and an empty one when it accepts. A refusal must
// leave the limits, and the file, as they were.
TEST_F(AlarmNotifierTest, ARuleBreakingLimitIsRefusedAndNothingChanges)
{
    AlarmNotifier &notifier = alarms();
    const AlarmLimits before = state().limits;
    // Drops the lines printed while loading, so that the count of three below covers the refusals
    // alone.
    console.clear();
    // A warning limit of 5000 would meet the alarm limit, 5600 is higher than a tension alarm may
    // be set, and -1 is below the 0 that means off. All values are written as doubles because the
    // list needs pairs of one type.
    for (auto [field, value] :
         {std::pair{LimitField::TensionWarning, 5000.0},
          std::pair{LimitField::TensionAlarm, 5600.0}, std::pair{LimitField::SpeedAlarm, -1.0}}) {
        EXPECT_FALSE(notifier.setLimit(field, value).isEmpty());
    }
    EXPECT_EQ(state().limits, before);
    ASSERT_EQ(console.lines().size(), 3);
    EXPECT_TRUE(console.lines()[0].startsWith(QStringLiteral("Alarm limit refused: ")));
    // Saving happens in a later turn of the event loop. Without this turn the file would be absent
    // even if a write had been queued.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(storePath())); // nothing was saved
}

// The limits share a file with other settings, so saving them has to merge into it and not replace
// it.
TEST_F(AlarmNotifierTest, LimitsAreStoredBesideTheTableWhichStaysUntouched)
{
    const Json table = {{"para1_0", 1500.0}, {"para2_0", 9000.0}, {"initialized", true}};
    writeStore(table); // an older file, without any alarm key
    AlarmNotifier &notifier = alarms();
    // Absent keys mean the default limits, not limits of 0, which would switch the alarms off.
    EXPECT_EQ(state().limits, AlarmLimits{});

    ASSERT_TRUE(notifier.setLimit(LimitField::TensionAlarm, 5200).isEmpty());
    ASSERT_TRUE(processEventsUntil([&] { return SPUtil::prefs()->finishedWrites() >= 1; }));
    const Json stored = storeJson();
    for (const auto &[key, value] : table.items())
        EXPECT_EQ(stored.at(key), value) << key;
    EXPECT_EQ(stored.at("alarm_tension_alarm"), 5200.0);
    // Only the alarm limit was changed, but the warning limit is stored with it at its default.
    EXPECT_EQ(stored.at("alarm_tension_warning"), 4400.0);
}

// Runs an alarm and its warning through raise, acknowledge and clear, then reads the records back
// in order.
TEST_F(AlarmNotifierTest, EveryChangeGoesIntoTheHistoryWithItsValueAndLimit)
{
    AlarmNotifier &notifier = alarms();
    ASSERT_TRUE(notifier.setLimit(LimitField::OnDelay, 0).isEmpty());
    frame(0, 5300);
    notifier.acknowledge(AlarmId::TensionAlarm);
    frame(0, 1000);

    HistoryService &history = registry.notifier(historyProvider);
    std::vector<kestrow::AlarmEvent> events;
    bool read = false;
    // The read starts inside the flush callback, so the records still on their way to the log are
    // in it before it is searched.
    history.flush([&] {
        // The range is in real UTC time, not the test's clock. The extra second keeps an event
        // stamped in the current millisecond inside it.
        history.readAlarmEvents(0, clock::utcMs() + 1000,
                                [&](std::vector<kestrow::AlarmEvent> found, QString error) {
                                    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
                                    events = std::move(found);
                                    read = true;
                                });
    });
    ASSERT_TRUE(processEventsUntil([&] { return read; }));
    std::vector<std::string> seen;
    for (const auto &e : events)
        seen.push_back(e.alarmId.toStdString() + " " + alarmTransitionName(e.transition) + " " +
                       std::to_string(static_cast<int>(e.value)) + "/" +
                       std::to_string(static_cast<int>(e.limit)));
    // Within one frame the alarm is recorded before the warning, each with its own limit. A
    // clearing holds the value that ended it, 1000, and the warning clears without an
    // acknowledgement.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "tension_alarm raised 5300/5000", "tension_warning raised 5300/4400",
                        "tension_alarm acknowledged 5300/5000", "tension_alarm cleared 1000/5000",
                        "tension_warning cleared 1000/4400"}));
}

// Regression: switching the tension alarm off cleared a latched, unacknowledged alarm without
// any acknowledgement, and nothing but a missing red band said the alarm was off.
TEST_F(AlarmNotifierTest, SwitchingAnAlarmOffKeepsItsLatchedAlarmAndShowsAnAmberNotice)
{
    AlarmNotifier &notifier = alarms();
    std::vector<AlarmChange> changes;
    notifier.setChangeSink([&](const AlarmChange &change) { changes.push_back(change); });
    ASSERT_TRUE(notifier.setLimit(LimitField::OnDelay, 0).isEmpty());
    // Looks the banner up by id on each call, so that no pointer is carried across a change that
    // may rebuild the stack.
    const auto banner = [&](const char *id) {
        return registry.read(bannerProvider).find(QString::fromUtf8(id));
    };
    // Slack is off as delivered, and says so from the start.
    ASSERT_NE(banner("alarm-off:slack"), nullptr);
    EXPECT_EQ(banner("alarm-off:slack")->text, QStringLiteral("松绳报警已关闭"));
    EXPECT_EQ(banner("alarm-off:tension_alarm"), nullptr);

    frame(0, 5300);
    frame(0, 1000); // the condition has gone; the alarm stays latched
    // A limit of 0 switches the alarm off.
    ASSERT_TRUE(notifier.setLimit(LimitField::TensionAlarm, 0).isEmpty());
    ASSERT_EQ(state().active.size(), 1u);
    EXPECT_EQ(state().active[0].id, AlarmId::TensionAlarm);
    EXPECT_EQ(state().active[0].phase, AlarmPhase::Unacknowledged);
    EXPECT_TRUE(state().sounding);
    ASSERT_NE(banner("alarm:tension_alarm"), nullptr);
    EXPECT_TRUE(banner("alarm:tension_alarm")->flashing);
    const Banner *off = banner("alarm-off:tension_alarm");
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->text, QStringLiteral("张力报警已关闭"));
    EXPECT_EQ(off->kind, BannerKind::Caution);
    EXPECT_EQ(off->order, bannerOrder::standing);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().kind, AlarmChangeKind::LimitChanged);
    // For a changed limit, `value` holds the old limit and `limit` the new one: 5000 to 0.
    EXPECT_EQ(changes.back().value, 5000);
    EXPECT_EQ(changes.back().limit, 0);

    // 5450 would be over the old limit of 5000, but only the 4400 warning still applies. The list
    // is newest first, so the latched alarm is found at its end.
    frame(0, 5450); // only the warning can rise now; the latched alarm still stands above it
    ASSERT_FALSE(state().active.empty());
    EXPECT_EQ(state().active.back().id, AlarmId::TensionAlarm);
    // With its limit off the alarm has no condition left, so the acknowledgement removes it
    // although the tension is 5450.
    notifier.acknowledge(AlarmId::TensionAlarm);
    EXPECT_EQ(banner("alarm:tension_alarm"), nullptr);
    EXPECT_FALSE(state().sounding);

    ASSERT_TRUE(notifier.setLimit(LimitField::SpeedAlarm, 0).isEmpty());
    ASSERT_NE(banner("alarm-off:speed_alarm"), nullptr);
    EXPECT_EQ(banner("alarm-off:speed_alarm")->text, QStringLiteral("速度报警已关闭"));
    // Each notice goes when its own limit is set again; the one for speed has to stay.
    ASSERT_TRUE(notifier.setLimit(LimitField::TensionAlarm, 5000).isEmpty());
    ASSERT_TRUE(notifier.setLimit(LimitField::Slack, 100).isEmpty());
    EXPECT_EQ(banner("alarm-off:tension_alarm"), nullptr);
    EXPECT_EQ(banner("alarm-off:slack"), nullptr);
    EXPECT_NE(banner("alarm-off:speed_alarm"), nullptr);
}

// A limit moved past the value ends the condition, never the latched alarm.
TEST_F(AlarmNotifierTest, RaisingALimitOverALatchedAlarmLeavesItWaiting)
{
    AlarmNotifier &notifier = alarms();
    ASSERT_TRUE(notifier.setLimit(LimitField::OnDelay, 0).isEmpty());
    frame(10200, 0);
    // 10200 is under the new limit of 11000, so the alarm is marked as recovered but still needs
    // its acknowledgement.
    ASSERT_TRUE(notifier.setLimit(LimitField::SpeedAlarm, 11000).isEmpty());
    ASSERT_EQ(state().active.size(), 1u);
    EXPECT_EQ(state().active[0].phase, AlarmPhase::Unacknowledged);
    EXPECT_TRUE(state().active[0].recovered);
}

// One preferences file and what loading it must give. `expected` is the full set of limits,
// defaults included, and `consoleLine` tells whether loading has to report a problem.
struct StoredCase {
    const char *name;
    Json entries;
    AlarmLimits expected;
    bool consoleLine;
};

TEST(AlarmLimitsStore, LoadsWhatIsSoundAndFallsBackToDefaultsOtherwise)
{
    AlarmLimits edited;
    edited.tensionWarning = 3000;
    edited.slack = 200;
    // A missing key is silent, while a value out of range or of the wrong type gives the default
    // and one console line.
    const std::vector<StoredCase> cases{
        {"no alarm keys", Json{{"initialized", true}}, AlarmLimits{}, false},
        {"some keys", Json{{"alarm_tension_warning", 3000.0}, {"alarm_slack", 200.0}}, edited,
         false},
        {"above the gauge", Json{{"alarm_tension_alarm", 9000.0}}, AlarmLimits{}, true},
        {"wrong type", Json{{"alarm_slack", "low"}}, AlarmLimits{}, true},
    };
    for (const StoredCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("preferences.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(c.entries.dump()));
        // Closing writes out the buffered text, so the store opens a complete file.
        file.close();
        PreferencesStore::setBackendPath(path);
        std::shared_ptr<PreferencesStore> store;
        auto opening = PreferencesStore::open(
            [&](std::shared_ptr<PreferencesStore> opened, QString) { store = std::move(opened); });
        ASSERT_TRUE(processEventsUntil([&] { return store != nullptr; }));
        // Starts after the store has opened, so only lines printed by loadAlarmLimits are counted.
        ConsoleCapture console;
        EXPECT_EQ(loadAlarmLimits(*store), c.expected);
        EXPECT_EQ(console.lines().size(), c.consoleLine ? 1 : 0);
    }
    // The path is shared by the whole process and would otherwise still point into a deleted
    // temporary folder.
    PreferencesStore::setBackendPath({});
}

} // namespace
} // namespace kestrow
