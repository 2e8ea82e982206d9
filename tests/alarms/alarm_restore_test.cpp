// The active alarms kept in the preferences file at every change, and shown again at the start.
#include "alarm_notifier_fixture.h"
#include "alarms/latched_alarms_store.h"
#include "core/banner_provider.h"
#include "core/clock.h"

#include <QDir>

namespace kestrow {
namespace {

using std::chrono::seconds;

// Adds to the fixture a way to wait for the file, and a stored tension alarm to start from.
class AlarmRestoreTest : public AlarmNotifierTest {
protected:
    // Waits for the store to have written what was handed to it since this was last called.
    Json written()
    {
        // The count is taken before the event loop turns, so the change must still be waiting when
        // this is called. A write that had already finished would not count, and the wait would
        // run out.
        const int target = SPUtil::prefs()->finishedWrites() + 1;
        QCoreApplication::processEvents(); // the turn's writes go to the writer
        EXPECT_TRUE(testing::processEventsUntil(
            [&] { return SPUtil::prefs()->finishedWrites() >= target; }));
        return storeJson();
    }
    // The worst value, the raised value and the limit all differ (5400, 5120, 5000), so a test can
    // tell which of them a banner or a console line uses.
    static Json activeTension(bool acknowledged)
    {
        return Json{{"alarm_active_tension_alarm", true},
                    {"alarm_acknowledged_tension_alarm", acknowledged},
                    {"alarm_worst_tension_alarm", 5400.0},
                    {"alarm_raised_value_tension_alarm", 5120.0},
                    {"alarm_raised_limit_tension_alarm", 5000.0}};
    }
};

// Follows the stored entry from raise to clear. The defaults given to value() are the opposite of
// what is expected, so a missing key fails the check.
TEST_F(AlarmRestoreTest, EveryChangeOfAnActiveAlarmReachesTheFile)
{
    AlarmNotifier &notifier = alarms();
    frame(0, 5120);
    now += seconds(1);
    // The first frame only started the on-delay; this one, a second later, finds it over.
    frame(0, 5120); // raised
    Json stored = written();
    EXPECT_EQ(stored.value("alarm_active_tension_alarm", false), true);
    EXPECT_EQ(stored.value("alarm_acknowledged_tension_alarm", true), false);
    EXPECT_EQ(stored.value("alarm_raised_value_tension_alarm", 0.0), 5120.0);
    EXPECT_EQ(stored.value("alarm_raised_limit_tension_alarm", 0.0), 5000.0);
    EXPECT_FALSE(stored.contains("alarm_active_tension_warning")); // a warning never latches

    frame(0, 5400);
    notifier.tick(); // a worse value is kept by the tick
    EXPECT_EQ(written().value("alarm_worst_tension_alarm", 0.0), 5400.0);

    // The tension is still 5400, so the alarm stays active and only its acknowledged flag changes
    // in the file.
    notifier.acknowledge(AlarmId::TensionAlarm); // still over the limit
    EXPECT_EQ(written().value("alarm_acknowledged_tension_alarm", false), true);

    frame(0, 1000);
    // A cleared alarm is written as inactive and its key kept; a later start reads that as nothing
    // to restore.
    EXPECT_EQ(written().value("alarm_active_tension_alarm", true), false);
}

TEST_F(AlarmRestoreTest, AnUnacknowledgedAlarmComesBackLatchedFlashingAndSounding)
{
    // The file has to be there before alarms() opens the preferences, as the stored alarms are
    // read then.
    writeStore(activeTension(false));
    alarms();
    ASSERT_EQ(state().active.size(), 1u);
    const ActiveAlarm &alarm = state().active[0];
    EXPECT_EQ(alarm.id, AlarmId::TensionAlarm);
    EXPECT_EQ(alarm.phase, AlarmPhase::Unacknowledged);
    EXPECT_EQ(alarmBannerText(alarm), QStringLiteral("张力过高 5400 kg")); // its worst value
    EXPECT_TRUE(state().sounding);
    EXPECT_EQ(toneCalls, std::vector<bool>{true});
    const Banner *banner =
        registry.read(bannerProvider).find(QStringLiteral("alarm:tension_alarm"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->flashing);
    EXPECT_TRUE(banner->offersSilence());
    // The console repeats the value the alarm was raised with, 5120, while the banner shows the
    // worst, 5400. The count of one shows that it is restored a single time.
    EXPECT_EQ(console.lines().count(
                  QStringLiteral("Alarm restored: tension alarm, value 5120, limit 5000")),
              1);

    frame(0, 1000); // the condition has gone: still latched
    EXPECT_EQ(state().active.size(), 1u);
    // The tension is already back at 1000, so the acknowledgement ends the alarm at once and does
    // not leave it standing.
    registry.notifier(bannerProvider).tap(QStringLiteral("alarm:tension_alarm"));
    EXPECT_TRUE(state().active.empty());
    EXPECT_EQ(written().value("alarm_active_tension_alarm", true), false);
}

// Regression: a restored alarm was given the restart's time, so the broker's `since` moved on
// at every restart.
TEST_F(AlarmRestoreTest, AnAlarmKeepsTheTimeItWasFirstRaisedOverARestart)
{
    alarms();
    // The time of an alarm comes from the real UTC clock, not from `now`, so it can only be
    // checked against readings taken before and after.
    const std::int64_t before = clock::utcMs();
    frame(0, 5120);
    now += seconds(1);
    frame(0, 5120);
    ASSERT_EQ(state().active.size(), 1u);
    const std::int64_t since = state().active[0].sinceUtcMs;
    EXPECT_GE(since, before);
    EXPECT_LE(since, clock::utcMs());
    // The file stores the time as a double, which holds milliseconds of this size exactly, so
    // comparing for equality is sound.
    EXPECT_EQ(written().value("alarm_since_tension_alarm", 0.0), static_cast<double>(since));

    // A restart, hours later, from what the file says.
    constexpr std::int64_t kRaisedAt = 1'714'564'800'000; // 2024-05-01T12:00:00Z
    // The alarms go first and then the shared preferences, so that nothing from the first run is
    // left when the file is replaced and the next alarms() call loads it again.
    registry.teardown();
    SPUtil::release();
    Json stored = activeTension(false);
    stored["alarm_since_tension_alarm"] = static_cast<double>(kRaisedAt);
    writeStore(stored);
    alarms();
    ASSERT_EQ(state().active.size(), 1u);
    EXPECT_EQ(state().active[0].sinceUtcMs, kRaisedAt);
    // Over the limit again and acknowledged: the same alarm, still from its first time.
    frame(0, 5200);
    registry.notifier(alarmProvider).acknowledge(AlarmId::TensionAlarm);
    // The frame of 5200 keeps the condition up, so the acknowledged alarm stays listed and its
    // time can still be read.
    ASSERT_EQ(state().active.size(), 1u);
    EXPECT_EQ(state().active[0].sinceUtcMs, kRaisedAt);
    const Json after = written();
    EXPECT_EQ(after.value("alarm_acknowledged_tension_alarm", false), true);
    EXPECT_EQ(after.value("alarm_since_tension_alarm", 0.0), static_cast<double>(kRaisedAt));
}

// An acknowledged alarm has nothing left to ask for, so it is dropped at the start and the file is
// corrected to match.
TEST_F(AlarmRestoreTest, AnAlarmAcknowledgedBeforeTheStopComesBackOnlyWithItsCondition)
{
    writeStore(activeTension(true));
    alarms();
    EXPECT_TRUE(state().active.empty());
    EXPECT_TRUE(toneCalls.empty());
    EXPECT_FALSE(console.lines().join(u'\n').contains(QStringLiteral("Alarm restored")));
    EXPECT_EQ(written().value("alarm_active_tension_alarm", true), false);

    // When the condition returns it is a new alarm: it goes through the on-delay and needs an
    // acknowledgement of its own.
    frame(0, 5300);
    now += seconds(1);
    frame(0, 5300);
    ASSERT_EQ(state().active.size(), 1u);
    EXPECT_EQ(state().active[0].phase, AlarmPhase::Unacknowledged);
}

TEST_F(AlarmRestoreTest, AFailedWriteIsShownOnEveryPageUntilARetryKeepsTheAlarms)
{
    AlarmNotifier &notifier = alarms();
    // Removed only after the preferences have loaded, so that it is the writes that fail and not
    // the opening.
    ASSERT_TRUE(QDir(dir.path()).removeRecursively()); // the folder is gone: writes fail
    frame(0, 5200);
    now += seconds(1);
    frame(0, 5200);
    // Searches the stack anew on each call, as the banner appears and disappears while the test
    // waits.
    const auto notKept = [&] {
        return registry.read(bannerProvider).find(QStringLiteral("alarm:not-kept"));
    };
    ASSERT_TRUE(testing::processEventsUntil([&] { return notKept() != nullptr; }));
    EXPECT_EQ(notKept()->text, QStringLiteral("报警状态未保存"));

    ASSERT_TRUE(QDir().mkpath(dir.path()));
    // Retries follow the alarm clock, so the wait is made by moving `now` and calling tick().
    now += seconds(5);
    notifier.tick(); // the retry, with nothing new to write
    ASSERT_TRUE(testing::processEventsUntil([&] { return notKept() == nullptr; }));
    // The alarm was raised while nothing could be written, so finding it here shows that the retry
    // wrote the present state.
    EXPECT_TRUE(storeJson().value("alarm_active_tension_alarm", false));
}

// A file that cannot be read is never written over: the alarms cannot be kept, and every page
// says so from the start.
TEST_F(AlarmRestoreTest, AnUnreadablePreferencesFileShowsThatAlarmsAreNotKept)
{
    ASSERT_TRUE(QDir().mkpath(storePath())); // a folder in the file's place
    // Takes the notifier directly, because alarms() expects the preferences to load.
    registry.notifier(alarmProvider);
    const auto notKept = [&] {
        return registry.read(bannerProvider).find(QStringLiteral("alarm:not-kept"));
    };
    ASSERT_TRUE(testing::processEventsUntil([&] { return notKept() != nullptr; }));
    EXPECT_EQ(notKept()->text, QStringLiteral("报警状态未保存"));
}

// A damaged entry must err towards showing the alarm: bad numbers become 0 and an unreadable
// acknowledgement counts as not given. Only an unusable active flag leaves the alarm out, and that
// is reported.
TEST(LatchedAlarmsStore, ADamagedEntryNeverKeepsAnAlarmAway)
{
    struct Case {
        const char *name;
        nlohmann::ordered_json entries;
        // The values in each entry are the id, the acknowledged flag, the worst value, the raised
        // value and the raised limit.
        std::vector<LatchedAlarm> expected;
        int consoleLines;
    };
    // In the slack case "low" becomes a worst value of 0 while 40 and 100 are kept, with one
    // console line. In the last case 1.0 is a number and not a boolean, so the alarm asks again.
    const std::vector<Case> cases{
        {"nothing stored", {{"initialized", true}}, {}, 0},
        {"inactive", {{"alarm_active_link", false}}, {}, 0},
        {"active, numbers missing",
         {{"alarm_active_link", true}},
         {{AlarmId::Link, false, 0, 0, 0}},
         3},
        {"active, a number of the wrong type",
         {{"alarm_active_slack", true},
          {"alarm_acknowledged_slack", false},
          {"alarm_worst_slack", "low"},
          {"alarm_raised_value_slack", 40.0},
          {"alarm_raised_limit_slack", 100.0}},
         {{AlarmId::Slack, false, 0, 40, 100}},
         1},
        {"active of the wrong type", {{"alarm_active_speed_alarm", "yes"}}, {}, 1},
        {"the acknowledgement unreadable: asked again",
         {{"alarm_active_speed_alarm", true},
          {"alarm_acknowledged_speed_alarm", 1.0},
          {"alarm_worst_speed_alarm", 10500.0},
          {"alarm_raised_value_speed_alarm", 10200.0},
          {"alarm_raised_limit_speed_alarm", 10000.0}},
         {{AlarmId::SpeedAlarm, false, 10500, 10200, 10000}},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("preferences.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(c.entries.dump()));
        file.close();
        PreferencesStore::setBackendPath(path);
        std::shared_ptr<PreferencesStore> store;
        auto opening = PreferencesStore::open(
            [&](std::shared_ptr<PreferencesStore> opened, QString) { store = std::move(opened); });
        ASSERT_TRUE(testing::processEventsUntil([&] { return store != nullptr; }));
        // Created after the store has opened, so that only the lines of loadLatchedAlarms are
        // counted.
        testing::ConsoleCapture console;
        EXPECT_EQ(loadLatchedAlarms(*store), c.expected);
        EXPECT_EQ(console.lines().size(), c.consoleLines);
    }
    PreferencesStore::setBackendPath({});
}

} // namespace
} // namespace kestrow
