// A follower fed by its leader: the telemetry, the link, the table, the casts and the wire.
#include "follow_fixture.h"

namespace kestrow {
namespace {

using testing::ConsoleCapture;
using testing::FollowServiceTest;
using testing::processEventsUntil;

// One telemetry message has to reach the record, the taps and the link judgement. The Will that
// follows then takes away the live link but none of the values.
TEST_F(FollowServiceTest, TelemetryFeedsTheRecordTheTapsAndALiveLink)
{
    start();
    int framesTapped = 0;
    // tap holds the subscription for the whole test, and the callback counts into framesTapped,
    // which is declared first and so outlives it.
    Subscription tap =
        registry.read(gatewayTapsProvider).statusFrames.add([&](const StatusFrame &) {
            ++framesTapped;
        });
    leaderLive();
    // A state that says "live" is only the leader's word; the follower's own link waits for
    // telemetry to arrive.
    EXPECT_FALSE(registry.read(linkStateProvider).isLive()); // no telemetry yet
    send("telemetry",
         R"({"time":"2024-05-01T12:00:00.123Z","speed":350,"tension":1200,"depth":12345.5})");
    const WinchData &data = registry.read(winchDataProvider);
    EXPECT_EQ(data.speed, 350);
    EXPECT_EQ(data.tension, 1200);
    EXPECT_EQ(data.depth, 12345.5);
    EXPECT_TRUE(data.logs.last().contains("12345.5"));
    EXPECT_EQ(framesTapped, 1);
    EXPECT_TRUE(registry.read(linkStateProvider).isLive());
    EXPECT_EQ(registry.read(leaderProvider).name, "aft winch");
    // These limits came with the state sent by leaderLive(), so the follower judges by the
    // leader's settings and not by its own.
    const AlarmLimits &limits = registry.read(alarmProvider).limits;
    EXPECT_EQ(limits.tensionWarning, 4000);
    EXPECT_EQ(limits.tensionAlarm, 4800);
    EXPECT_EQ(limits.speedAlarm, 9000);
    EXPECT_EQ(limits.slack, 50);

    // The Will: the last values stay, no longer live, and the banner says why.
    send("state", R"({"online":false})");
    EXPECT_FALSE(registry.read(linkStateProvider).isLive());
    EXPECT_EQ(registry.read(winchDataProvider).depth, 12345.5);
    ASSERT_EQ(banners().size(), 1u);
    EXPECT_EQ(banners()[0].text, "主显示离线");
    // The Will carries no name, and the one from the earlier state has to stay.
    EXPECT_EQ(registry.read(leaderProvider).name, "aft winch");
}

// Starts from a good reading of 1, 2, 3 and sends faults on each topic; those values and the live
// link must come through unchanged.
TEST_F(FollowServiceTest, ABadMessageChangesNothingAndIsReportedOncePerReason)
{
    start();
    leaderLive();
    send("telemetry", R"({"speed":1,"tension":2,"depth":3})");
    console.clear();
    // The same fault fifty times on one topic gives one line, so a broken sender cannot flood the
    // console. The missing depth after it is a new reason on that topic and gets a line of its
    // own.
    for (int i = 0; i < 50; ++i)
        send("telemetry", "\x01garbage");
    send("telemetry", R"({"speed":1,"tension":2})");
    send("alarms", R"({"active":7})");
    // Only the first entry is there, so the reason names the next one that was looked for,
    // para1_1.
    send("calibration", R"({"para1_0":1})");
    send("state", R"({"online":"yes"})");
    // A topic with an extra level and, below, one under another prefix. Both payloads are valid,
    // so a match on the topic's ending alone would show up as a speed of 9. They are passed over
    // without a line. The second goes to the handler directly because send() adds the prefix.
    send("elsewhere/telemetry", R"({"speed":9,"tension":9,"depth":9})");
    service->handleMessage("other/aft/telemetry", R"({"speed":9,"tension":9,"depth":9})");
    EXPECT_EQ(registry.read(winchDataProvider).speed, 1);
    EXPECT_EQ(registry.read(winchDataProvider).depth, 3);
    EXPECT_TRUE(registry.read(linkStateProvider).isLive());
    EXPECT_EQ(
        console.lines(),
        (QStringList{"Follow: ship/kestrow/aft/telemetry ignored: not JSON",
                     "Follow: ship/kestrow/aft/telemetry ignored: \"depth\" is not a number",
                     "Follow: ship/kestrow/aft/alarms ignored: \"active\" is not a list",
                     "Follow: ship/kestrow/aft/calibration ignored: \"para1_1\" is not a number",
                     "Follow: ship/kestrow/aft/state ignored: \"online\" is not true or false"}));
    // A good message in between makes the same fault worth a line again.
    send("telemetry", R"({"speed":1,"tension":2,"depth":3})");
    send("telemetry", "\x01garbage");
    // The five lines from before and one new one: the good message reset what had been reported
    // for its topic.
    EXPECT_EQ(console.lines().size(), 6);
}

// The first table sets the starting point and later ones are compared with it, entry by entry.
// Edits made on this display are turned away, so its table stays the leader's.
TEST_F(FollowServiceTest, TheLeadersTableIsShownNeverSavedAndItsChangesRecorded)
{
    start();
    // Every entry holds its own index except the first of list 1, which takes the argument. Two
    // tables from this helper therefore differ in one place at most.
    const auto table = [](double first) {
        QByteArray json = "{";
        for (int list = 1; list <= 2; ++list)
            for (int i = 0; i < 16; ++i)
                json += "\"para" + QByteArray::number(list) + "_" + QByteArray::number(i) +
                        "\":" + QByteArray::number(list == 1 && i == 0 ? first : i) + ",";
        json.back() = '}';
        return json;
    };
    std::vector<std::tuple<int, int, double, double>> commits;
    // Collects each recorded change as list, index, old value and new value.
    Subscription trail = registry.read(calibrationTrailProvider)
                             .commits.add([&](int list, int index, double old, double value) {
                                 commits.emplace_back(list, index, old, value);
                             });
    send("calibration", table(1280));
    EXPECT_EQ(registry.read(userProvider).para1->at(0), 1280);
    EXPECT_EQ(registry.read(userProvider).para2->at(15), 15);
    EXPECT_TRUE(commits.empty()); // where this display starts, not a change
    send("calibration", table(1300));
    // Of the 32 entries only para1_0 differs between the tables, so there is one record, from 1280
    // to 1300.
    EXPECT_EQ(commits, (std::vector<std::tuple<int, int, double, double>>{{1, 0, 1280, 1300}}));

    // An edit here changes nothing, and nothing reaches this user's preferences.
    registry.notifier(userProvider).updateValue1(0, 7);
    // The edit of entry 0 to 7 is dropped without a save being tried, so saveFailed stays false as
    // well.
    EXPECT_EQ(registry.read(userProvider).para1->at(0), 1300);
    EXPECT_FALSE(registry.read(userProvider).saveFailed);
    // Returns true when the edit is refused, so a caller can stop there; the note for the user is
    // already set by then.
    EXPECT_TRUE(refuseRemoteEdit(registry));
    EXPECT_EQ(registry.read(noteProvider).text, "远程显示不能修改参数");
    // The condition is never true, so this runs the event loop for the full 300 ms and gives a
    // delayed write time to happen before the file is looked for. The result has no meaning here.
    processEventsUntil([] { return false; }, 300);
    EXPECT_FALSE(QFile::exists(dir.filePath("preferences.json")));
}

TEST_F(FollowServiceTest, TheLeadersCastNumbersAndSwitchedOffAlarmsReachThisDisplay)
{
    start();
    leaderLive();
    // The banner for a switched-off alarm depends on a limit of zero.
    EXPECT_EQ(registry.read(bannerProvider).find("alarm-off:slack"), nullptr); // slack is at 50
    send("casts", R"({"number":7,"start":"2024-05-01T12:00:00.000Z"})");
    HistoryService &history = registry.notifier(historyProvider);
    bool flushed = false;
    // The cast number has to be in place before frames are recorded, so the test waits for the
    // history to finish its pending work.
    history.flush([&] { flushed = true; });
    ASSERT_TRUE(processEventsUntil([&] { return flushed; }));
    const std::int64_t t0 = clock::utcMs();
    // Two frames 100 ms apart, the first with zeros and the second with movement. The cast they
    // belong to bears the leader's 7, not a count begun on this display.
    history.recordFrame(t0, 0, 1000, 0);
    history.recordFrame(t0 + 100, 50, 1000, 40);
    EXPECT_EQ(history.state().castNumber, 7);

    // Differs from the state in leaderLive() in one limit: the tension alarm goes from 4800 to 0,
    // which switches it off.
    send("state",
         R"({"online":true,"link":"live","name":"aft winch","version":"0.1.0",)"
         R"("limits":{"tension_warning":4000,"tension_alarm":0,"speed_alarm":9000,"slack":50}})");
    const Banner *off = registry.read(bannerProvider).find("alarm-off:tension_alarm");
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->text, "张力报警已关闭");
    std::vector<std::string> seen;
    bool read = false;
    // For a limit change the event's value holds the old limit and its limit the new one, hence
    // 4800/0.
    history.flush([&] {
        history.readAlarmEvents(
            0, clock::utcMs() + 1000, [&](std::vector<AlarmEvent> found, QString) {
                for (const auto &e : found)
                    seen.push_back(
                        e.alarmId.toStdString() + " " + alarmTransitionName(e.transition) + " " +
                        std::to_string(int(e.value)) + "/" + std::to_string(int(e.limit)));
                read = true;
            });
    });
    ASSERT_TRUE(processEventsUntil([&] { return read; }));
    // One event only: the limits that did not change leave none, and neither do those of the first
    // state, which are a starting point and not a change.
    EXPECT_EQ(seen, (std::vector<std::string>{"tension_alarm limit_changed 4800/0"}));
}

// The winch display keeps an alarm's first time over its restarts; this display's log dates the
// raise by it, not by when the message came, so a restart of either keeps the same time.
TEST_F(FollowServiceTest, TheLeadersRecordingRateWarningShowsHereUntilItsStateDropsIt)
{
    start();
    leaderLive();
    // Picks banners by the start of their text, because others, such as the link's, may be in the
    // stack at the same time.
    const auto rateBanners = [this] {
        std::vector<QString> texts;
        for (const Banner &banner : banners())
            if (banner.text.startsWith(QStringLiteral("记录频率不足")))
                texts.push_back(banner.text);
        return texts;
    };
    // The wire object is left open so that each message can end it with or without
    // recording_short. The final braces close the wire and then the state, after the one for
    // recording_short where it is present.
    const QByteArray wire =
        R"("wire":{"id":"EM-7","kind":"em-cable","swl":4000,"abl":10000,"fs":2.5,"length":6000,)"
        R"("left":5500,"test_due":null)";
    const QByteArray head = R"({"online":true,"link":"live","name":"aft winch",)";
    send("state", head + wire + R"(,"recording_short":{"rate":2.4,"needed":3}}})");
    EXPECT_EQ(rateBanners(), std::vector<QString>{QStringLiteral("记录频率不足 2.4 Hz (需 3 Hz)")});
    ASSERT_TRUE(registry.read(wireProvider).recordingShort);
    EXPECT_EQ(registry.read(wireProvider).recordingShort->rate, 2.4);

    // A new rate rewrites the warning in place; a second banner beside the first would fail the
    // comparison.
    send("state", head + wire + R"(,"recording_short":{"rate":1.2,"needed":3}}})");
    EXPECT_EQ(rateBanners(), std::vector<QString>{QStringLiteral("记录频率不足 1.2 Hz (需 3 Hz)")});

    // The warning has no message of its own for its end. A wire without recording_short withdraws
    // it, while the wire itself stays in use.
    send("state", head + wire + "}}");
    EXPECT_TRUE(rateBanners().empty());
    EXPECT_FALSE(registry.read(wireProvider).recordingShort);
    EXPECT_TRUE(registry.read(wireProvider).inUse);

    // A leader that goes away records nothing to warn of; its wire stays shown.
    send("state", head + wire + R"(,"recording_short":{"rate":2.4,"needed":3}}})");
    // Confirms that the warning is back, so that its absence after the Will below is due to the
    // Will.
    EXPECT_EQ(rateBanners().size(), 1u);
    send("state", R"({"online":false})");
    EXPECT_TRUE(rateBanners().empty());
    EXPECT_TRUE(registry.read(wireProvider).inUse);
}

} // namespace
} // namespace kestrow
