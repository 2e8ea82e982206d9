// A follower's alarms: the leader's, shown, sounded, silenced and recorded as this display's.
#include "follow_fixture.h"

namespace kestrow {
namespace {

using testing::ConsoleCapture;
using testing::FollowServiceTest;
using testing::processEventsUntil;

// Every alarms message carries the whole active list, so the test moves on by sending the next
// list: unacknowledged, then acknowledged, then empty. Between the first two it taps the banner,
// which must leave the alarm as the leader last described it.
TEST_F(FollowServiceTest, LeaderAlarmsShowFlashTheToneAndATapAcknowledgesNothing)
{
    start();
    leaderLive();
    send("alarms", R"({"active":[{"kind":"tension_alarm","acknowledged":false,"value":5120,)"
                   R"("limit":4800,"since":"2024-05-01T12:00:00Z"}]})");
    const AlarmState &alarms = registry.read(alarmProvider);
    // ASSERT rather than EXPECT, because the lines below index the list and would read past its
    // end if the alarm had not arrived.
    ASSERT_EQ(alarms.active.size(), 1u);
    EXPECT_EQ(alarms.active[0].phase, AlarmPhase::Unacknowledged);
    EXPECT_TRUE(alarms.sounding);
    // The alarm state's sounding flag and the annunciator are checked apart: the first says a tone
    // is due, the second that the request reached the output, here the recording one that start()
    // installs.
    EXPECT_TRUE(registry.read(annunciatorProvider).isSounding());
    ASSERT_EQ(alarmBanners().size(), 1u);
    // The text carries the measured value 5120, not the limit 4800 that it passed.
    EXPECT_EQ(alarmBanners()[0].text, "张力过高 5120 kg");
    EXPECT_TRUE(alarmBanners()[0].flashing);

    // A tap on a follower only raises a note that sends the user to the winch display. The banner,
    // its flash and the tone must survive it, since acknowledging belongs to the leader.
    registry.notifier(bannerProvider).tap(alarmBanners()[0].id);
    EXPECT_EQ(registry.read(noteProvider).text, "请在绞车显示屏确认");
    ASSERT_EQ(alarmBanners().size(), 1u);
    EXPECT_TRUE(alarmBanners()[0].flashing);
    EXPECT_TRUE(registry.read(alarmProvider).sounding);
    // The note goes by its own timer, so the event loop has to run. The 2000 ms on top of kNoteMs
    // are slack for a slow machine.
    EXPECT_TRUE(processEventsUntil([&] { return registry.read(noteProvider).text.isEmpty(); },
                                   NoteNotifier::kNoteMs + 2000));

    // The winch's operator acknowledges: the next message stops the flash and the tone.
    send("alarms", R"({"active":[{"kind":"tension_alarm","acknowledged":true,"value":5120,)"
                   R"("limit":4800,"since":"2024-05-01T12:00:00Z"}]})");
    // Acknowledging makes the banner steady but keeps it: the alarm is still in the leader's list.
    // Its banner goes with the empty list sent below.
    ASSERT_EQ(alarmBanners().size(), 1u);
    EXPECT_FALSE(alarmBanners()[0].flashing);
    EXPECT_FALSE(registry.read(annunciatorProvider).isSounding());
    send("alarms", R"({"active":[]})");
    EXPECT_TRUE(alarmBanners().empty());
    EXPECT_TRUE(registry.read(alarmProvider).active.empty());
}

// Silencing is local: it changes this display's tone and the banners' silence offer, not the
// alarm's phase. A kind that was not in the list before must end the silence at once, without
// waiting for the 60 s to run out.
TEST_F(FollowServiceTest, SilenceStopsOnlyThisTonesAndANewAlarmBringsItBack)
{
    start();
    leaderLive();
    send("alarms", R"({"active":[{"kind":"tension_alarm","acknowledged":false,"value":5120,)"
                   R"("limit":4800},{"kind":"tension_warning","acknowledged":false,)"
                   R"("value":4100,"limit":4000}]})");
    ASSERT_EQ(alarmBanners().size(), 2u);
    // Both entries arrive unacknowledged, yet only the alarm flashes and offers silence. A warning
    // is steady from the start, so the kind decides here and not the acknowledged flag.
    for (const Banner &banner : alarmBanners()) {
        const bool warning = banner.id == "alarm:tension_warning";
        EXPECT_EQ(banner.kind, warning ? BannerKind::Warning : BannerKind::Alarm);
        EXPECT_EQ(banner.flashing, !warning);
        EXPECT_EQ(banner.offersSilence(), !warning);
    }
    // Drops what start-up and the raise printed, so that the exact comparison below sees only the
    // line that silencing writes.
    console.clear();
    registry.notifier(bannerProvider).silence();
    EXPECT_FALSE(registry.read(annunciatorProvider).isSounding());
    EXPECT_TRUE(registry.read(alarmProvider).silenced);
    EXPECT_EQ(console.lines(), QStringList{"Alarm tone silenced for 60 s"});
    for (const Banner &banner : alarmBanners()) {
        EXPECT_FALSE(banner.offersSilence());
        EXPECT_EQ(banner.flashing, banner.kind == BannerKind::Alarm); // still waiting at the winch
    }

    // The tension alarm stays in the list and would keep its silence on its own; speed_alarm is
    // the new kind that brings the tone back. The warning is left out, which clears it.
    send("alarms", R"({"active":[{"kind":"speed_alarm","acknowledged":false,"value":9500,)"
                   R"("limit":9000},{"kind":"tension_alarm","acknowledged":false,"value":5120,)"
                   R"("limit":4800}]})");
    EXPECT_TRUE(registry.read(annunciatorProvider).isSounding());
    EXPECT_FALSE(registry.read(alarmProvider).silenced);
}

// The leader's list is newest first; whichever was raised first, the stack shows the alarm
// above the warning, as the winch display's own stack does.
TEST_F(FollowServiceTest, AWarningStacksBelowAnAlarmWhicheverWasRaisedFirst)
{
    // Bare objects without the list around them, so that they can be joined with a comma in either
    // order.
    const QByteArray alarm = R"({"kind":"speed_alarm","acknowledged":false,"value":9500,)"
                             R"("limit":9000})";
    const QByteArray warning = R"({"kind":"tension_warning","acknowledged":false,)"
                               R"("value":4100,"limit":4000})";
    // first is sent alone and both follows, which fixes the order of raising: whatever both adds
    // is the newer one and stands at its front.
    struct Case {
        const char *name;
        QByteArray first;
        QByteArray both;
    };
    // In "alarm first" the list goes from [alarm] to [warning, alarm]; in "warning first" from
    // [warning] to [alarm, warning]. The expected stack is the same for the two, so neither
    // arrival nor list position may decide it.
    const Case cases[] = {
        {"alarm first", alarm, warning + "," + alarm},
        {"warning first", warning, alarm + "," + warning},
    };
    start();
    leaderLive();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        send("alarms", R"({"active":[)" + c.first + "]}");
        send("alarms", R"({"active":[)" + c.both + "]}");
        // One copy of the stack serves all the checks, so the indexes below refer to the same
        // moment.
        const std::vector<Banner> shown = alarmBanners();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].id, "alarm:speed_alarm");
        EXPECT_EQ(shown[0].order, bannerOrder::alarm);
        EXPECT_EQ(shown[0].kind, BannerKind::Alarm);
        EXPECT_EQ(shown[1].id, "alarm:tension_warning");
        EXPECT_EQ(shown[1].order, bannerOrder::warning);
        EXPECT_EQ(shown[1].kind, BannerKind::Warning);
        // The cases share one registry. Without this empty list the second case would begin with
        // both alarms already active and would no longer test its order of raising.
        send("alarms", R"({"active":[]})");
        EXPECT_TRUE(alarmBanners().empty());
    }
}

// With start(false) the fixture leaves the annunciator as installFollow set it up, without the
// recording one.
TEST_F(FollowServiceTest, WithoutToneTheAlarmStillShowsButNothingSounds)
{
    start(false);
    leaderLive();
    send("alarms",
         R"({"active":[{"kind":"speed_alarm","acknowledged":false,"value":9500,"limit":9000}]})");
    // The state still says that a tone is due; only the output stays quiet. Code that needs to
    // know whether anything is heard has to ask the annunciator, not this flag.
    EXPECT_TRUE(registry.read(alarmProvider).sounding);
    EXPECT_FALSE(registry.read(annunciatorProvider).isSounding());
    ASSERT_EQ(alarmBanners().size(), 1u);
    EXPECT_TRUE(alarmBanners()[0].flashing);
}

// Three lists make three transitions: the kind appears, its acknowledged flag turns true, and it
// is gone. The history gets them from comparing lists, as no message names a transition.
TEST_F(FollowServiceTest, TheLeadersAlarmChangesGoIntoThisDisplaysHistory)
{
    start();
    leaderLive();
    send("alarms", R"({"active":[{"kind":"slack","acknowledged":false,"value":20,"limit":50}]})");
    send("alarms", R"({"active":[{"kind":"slack","acknowledged":true,"value":20,"limit":50}]})");
    send("alarms", R"({"active":[]})");
    HistoryService &history = registry.notifier(historyProvider);
    std::vector<std::string> seen;
    bool read = false;
    // The read is nested in the flush callback so that it runs after the pending writes are done.
    // The upper bound lies 1000 ms ahead, so events dated at this very moment still fall inside
    // the range.
    history.flush([&] {
        history.readAlarmEvents(0, clock::utcMs() + 1000,
                                [&](std::vector<AlarmEvent> found, QString error) {
                                    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
                                    for (const auto &e : found)
                                        seen.push_back(e.alarmId.toStdString() + " " +
                                                       alarmTransitionName(e.transition));
                                    read = true;
                                });
    });
    // Both callbacks need the event loop. seen and read are captured by reference, so the wait has
    // to end before this scope does, and seen means nothing until read is true.
    ASSERT_TRUE(processEventsUntil([&] { return read; }));
    EXPECT_EQ(seen,
              (std::vector<std::string>{"slack raised", "slack acknowledged", "slack cleared"}));
}

// A bridge screen numbers the casts as the winch display does, and says (and logs) what the
// winch display's operator has switched off.
TEST_F(FollowServiceTest, ARaisedAlarmIsLoggedAtTheTimeTheWinchDisplayRaisedIt)
{
    start();
    leaderLive();
    // An hour ago, in whole seconds as the winch display writes it.
    const std::int64_t since = (clock::utcMs() / 1000 - 3600) * 1000;
    // Qt::ISODate writes no milliseconds, which is why since was cut to whole seconds: a clock at
    // 7200123 ms gives (7200 - 3600) * 1000 = 3600000, which survives the trip through text. With
    // the 123 ms kept, the equality checks below would fail.
    const QByteArray iso =
        QDateTime::fromMSecsSinceEpoch(since, Qt::UTC).toString(Qt::ISODate).toUtf8();
    send("alarms", R"({"active":[{"kind":"tension_alarm","acknowledged":false,"value":5120,)"
                   R"("limit":4800,"since":")" +
                       iso + R"("}]})");
    ASSERT_EQ(registry.read(alarmProvider).active.size(), 1u);
    // The text has to come back as the same UTC instant, whatever time zone the machine is set to.
    EXPECT_EQ(registry.read(alarmProvider).active[0].sinceUtcMs, since);
    HistoryService &history = registry.notifier(historyProvider);
    std::vector<AlarmEvent> events;
    bool read = false;
    history.flush([&] {
        history.readAlarmEvents(0, clock::utcMs() + 1000,
                                [&](std::vector<AlarmEvent> found, QString) {
                                    events = std::move(found);
                                    read = true;
                                });
    });
    ASSERT_TRUE(processEventsUntil([&] { return read; }));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].transition, AlarmTransition::Raised);
    // The raise is dated by the leader's since and not by the message's arrival. The hour between
    // the two keeps an arrival time from passing by chance.
    EXPECT_EQ(events[0].utcMs, since);
}

} // namespace
} // namespace kestrow
