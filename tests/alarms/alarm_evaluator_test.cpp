/*
 * Plays scripted sequences into AlarmEvaluator and compares every transition with an expected
 * list. A step goes through run() into the evaluator, and the events it causes come back as text
 * such as "600 raised tension alarm 5020/5000". Time is only what the steps pass in, so no test
 * waits for a delay. The restore tests use the same steps before and after handing the evaluator a
 * stored alarm. The remaining tests cover console lines, the tone, the list of latched alarms and
 * the rules for limits.
 */
#include "alarms/alarm_evaluator.h"
#include "core/constants.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

namespace kestrow {
namespace {

using std::chrono::milliseconds;

// One step of a sequence fed to the evaluator at time ms.
struct Step {
    // The kind decides which of the fields below run() reads; the others keep their defaults and
    // are ignored.
    enum Kind { Frame, Tick, Ack, Link, Limits } kind;
    // Passed on as the evaluator's current time, so the steps of a sequence are written in rising
    // order.
    int ms;
    double speed = 0, tension = 0, depth = 0;
    AlarmId id = AlarmId::TensionAlarm;
    bool live = true;
    AlarmLimits limits{};
};

// The values are filled in by position and follow the order of Step's fields. The default depth of
// 0 is at the surface, where low tension is not slack, so speed cases can leave the tension at 0.
Step frame(int ms, double speed, double tension, double depth = 0)
{
    return {Step::Frame, ms, speed, tension, depth};
}
Step tick(int ms)
{
    return {Step::Tick, ms};
}
Step ack(int ms, AlarmId id)
{
    return {.kind = Step::Ack, .ms = ms, .id = id};
}
Step link(int ms, bool live)
{
    return {.kind = Step::Link, .ms = ms, .live = live};
}
Step limits(int ms, AlarmLimits l)
{
    return {.kind = Step::Limits, .ms = ms, .limits = l};
}

std::string describe(const AlarmChange &e)
{
    // Indexed by the number of the event's kind, so the order must match that enum.
    static const char *names[] = {"raised", "acknowledged", "cleared"};
    // Value and limit are printed as "value/limit". The limit is the one in force at the event: an
    // alarm switched off before it clears reads "5100/0".
    return std::to_string(e.at.count()) + " " + names[static_cast<int>(e.kind)] + " " +
           alarmName(e.id).toStdString() + " " + format(e.value).toStdString() + "/" +
           format(e.limit).toStdString();
}

// A limit of 0 switches an alarm off. Any tension over 5000 is also over the warning limit of
// 4400, so without this each tension sequence would have to list the warning's events too.
AlarmLimits noWarning()
{
    AlarmLimits l;
    l.tensionWarning = 0;
    return l;
}

struct Sequence {
    const char *name;
    AlarmLimits start;
    std::vector<Step> steps;
    // Compared whole and in order, so an extra transition fails a case just as a missing one does.
    std::vector<std::string> expected;
    // Phase of the tension alarm at the end.
    AlarmPhase tensionEnd = AlarmPhase::Normal;
};

// Takes the events after every step, which keeps them in step order and leaves none behind for a
// second call on the same evaluator.
std::vector<std::string> run(AlarmEvaluator &evaluator, const std::vector<Step> &steps)
{
    std::vector<std::string> seen;
    for (const Step &s : steps) {
        const milliseconds now(s.ms);
        switch (s.kind) {
        case Step::Frame:
            evaluator.frame(s.speed, s.tension, s.depth, now);
            break;
        case Step::Tick:
            evaluator.tick(now);
            break;
        case Step::Ack:
            evaluator.acknowledge(s.id, now);
            break;
        case Step::Link:
            // Both time arguments get the step's own time, so a loss counts from the step that
            // reports it. Lost at 1000, the link raises nothing at the tick of 5000 and is raised
            // at 6000, provided the winch was moving.
            evaluator.setLinkLive(s.live, now, now);
            break;
        case Step::Limits:
            evaluator.setLimits(s.limits, now);
            break;
        }
        for (const AlarmChange &e : evaluator.takeEvents())
            seen.push_back(describe(e));
    }
    return seen;
}

// The band is 2 % of full scale, not of the limit. For tension that is 110 of 5500, so an alarm at
// 5000 holds at 4895 and lets go at 4890, and a warning at 4400 holds at 4300 and lets go at 4290.
// For speed it is 220 of 11000: 9790 holds, 9780 clears. The on-delay is 500 ms unless a case
// changes it.
TEST(AlarmEvaluator, SequencesGiveExactlyTheExpectedTransitions)
{
    // Slack looks the other way: tension under the limit is the condition and the lowest value is
    // kept. Frames of 300, 250 and 300 at 100, 400 and 600 ms are raised at 600 as 250/500,
    // because the delay has run since 100.
    AlarmLimits slackAt500 = noWarning();
    slackAt500.slack = 500;
    // With 5100 on the wire this limit ends the condition at once, yet the alarm stays
    // unacknowledged because it is latched.
    AlarmLimits alarmAt5400 = noWarning();
    alarmAt5400.tensionAlarm = 5400;
    // The last value, 4800, is judged again as soon as this limit arrives at 100. The frame at 500
    // is therefore 400 ms into the delay and raises nothing; the one at 600 does.
    AlarmLimits alarmAt4700 = noWarning();
    alarmAt4700.tensionAlarm = 4700;
    // While the limit is 0 even a frame of 5450 raises nothing, but an alarm latched earlier still
    // waits for its acknowledgement.
    AlarmLimits alarmOff = noWarning();
    alarmOff.tensionAlarm = 0;
    // With a delay of 0 the alarm is raised within the very frame that exceeds the limit.
    AlarmLimits immediate = noWarning();
    immediate.onDelaySeconds = 0;

    // In the first case 5010 starts the delay at 0. The dip to 4950 stays inside the band and does
    // not restart it. The delay is over at 500, but the evaluator acts only when called, so the
    // frame at 600 raises the alarm with the peak, 5020. The frame of 4880 ends the condition, and
    // 5010 afterwards adds no event because the alarm is still latched. A latched alarm cleared by
    // its acknowledgement reports its worst value; an acknowledged one cleared by a falling
    // tension reports the value of that moment, as in 4890/5000.
    const std::vector<Sequence> cases{
        {"chatter inside the hysteresis band raises once, with the peak of the pending time",
         noWarning(),
         {frame(0, 0, 5010), frame(200, 0, 4950), frame(400, 0, 5020), frame(600, 0, 4900),
          frame(800, 0, 5040), frame(1000, 0, 4895), tick(2000), frame(2200, 0, 4880),
          frame(2400, 0, 5010), frame(3400, 0, 5010)},
         {"600 raised tension alarm 5020/5000"},
         AlarmPhase::Unacknowledged},
        {"a spike shorter than the on-delay raises nothing, warning included",
         AlarmLimits{},
         {frame(0, 0, 3000), frame(100, 0, 5200), frame(300, 0, 4000), tick(1000),
          frame(1100, 0, 3000), tick(2000)},
         {}},
        {"a latched alarm stays after its condition clears until acknowledged; the warning goes",
         AlarmLimits{},
         {frame(0, 0, 5100), frame(600, 0, 5100), frame(1000, 0, 3000), tick(5000),
          ack(6000, AlarmId::TensionAlarm)},
         {"600 raised tension alarm 5100/5000", "600 raised tension warning 5100/4400",
          "1000 cleared tension warning 3000/4400", "6000 acknowledged tension alarm 5100/5000",
          "6000 cleared tension alarm 5100/5000"}},
        {"an acknowledged alarm clears when the value is back past the band",
         noWarning(),
         {frame(0, 0, 5100), frame(500, 0, 5150), ack(600, AlarmId::TensionAlarm),
          frame(700, 0, 4900), frame(800, 0, 4890)},
         {"500 raised tension alarm 5150/5000", "600 acknowledged tension alarm 5150/5000",
          "800 cleared tension alarm 4890/5000"}},
        {"a warning clears by itself once below the band, never before",
         AlarmLimits{},
         {frame(0, 0, 4500), frame(500, 0, 4450), frame(600, 0, 4300), frame(700, 0, 4290)},
         {"500 raised tension warning 4500/4400", "700 cleared tension warning 4290/4400"}},
        {"a limit raised while active clears the condition; the alarm stays latched",
         noWarning(),
         {frame(0, 0, 5100), frame(500, 0, 5100), limits(800, alarmAt5400), tick(2000)},
         {"500 raised tension alarm 5100/5000"},
         AlarmPhase::Unacknowledged},
        {"a limit lowered under the value starts the on-delay at once",
         noWarning(),
         {frame(0, 0, 4800), limits(100, alarmAt4700), frame(500, 0, 4800), frame(600, 0, 4800)},
         {"600 raised tension alarm 4800/4700"},
         AlarmPhase::Unacknowledged},
        // Switching an alarm off is no acknowledgement: the latched alarm waits for the tap.
        {"switching off an unacknowledged alarm keeps it latched until acknowledged",
         noWarning(),
         {frame(0, 0, 5100), frame(500, 0, 5100), limits(700, alarmOff), frame(800, 0, 5450),
          tick(5000)},
         {"500 raised tension alarm 5100/5000"},
         AlarmPhase::Unacknowledged},
        {"a switched-off alarm, acknowledged, then goes as any latched alarm",
         noWarning(),
         {frame(0, 0, 5100), frame(500, 0, 5100), limits(700, alarmOff),
          ack(900, AlarmId::TensionAlarm), frame(1000, 0, 5450)},
         {"500 raised tension alarm 5100/5000", "900 acknowledged tension alarm 5100/0",
          "900 cleared tension alarm 5100/0"}},
        {"an acknowledged alarm switched off clears as its condition goes",
         noWarning(),
         {frame(0, 0, 5100), frame(500, 0, 5100), ack(600, AlarmId::TensionAlarm),
          limits(700, alarmOff)},
         {"500 raised tension alarm 5100/5000", "600 acknowledged tension alarm 5100/5000",
          "700 cleared tension alarm 5100/0"}},
        {"with no on-delay the first frame over the limit raises",
         immediate,
         {frame(0, 0, 5001)},
         {"0 raised tension alarm 5001/5000"},
         AlarmPhase::Unacknowledged},
        {"speed: its own band of 2 % of 11000",
         AlarmLimits{},
         {frame(0, 10100, 0), frame(500, 10100, 0), frame(600, 9790, 0),
          ack(700, AlarmId::SpeedAlarm), frame(800, 9780, 0)},
         {"500 raised speed alarm 10100/10000", "700 acknowledged speed alarm 10100/10000",
          "800 cleared speed alarm 9780/10000"}},
        {"link lost while moving: raised 5 s after the loss, latched after it returns",
         AlarmLimits{},
         {frame(0, 500, 1000, 10), link(1000, false), tick(5000), tick(6000), link(8000, true),
          tick(9000), ack(9500, AlarmId::Link)},
         {"6000 raised gateway link 5/5", "9500 acknowledged gateway link 5/5",
          "9500 cleared gateway link 5/5"}},
        {"link lost while idle raises nothing",
         AlarmLimits{},
         {frame(0, 0, 1000, 10), link(1000, false), tick(7000), tick(60000)},
         {}},
        {"link back within 5 s raises nothing",
         AlarmLimits{},
         {frame(0, 500, 1000, 10), link(1000, false), tick(5000), link(5500, true), tick(7000)},
         {}},
        // Regression: slack used to be raised only while the depth changed, so an instrument
        // resting on the bottom with the winch stopped raised nothing.
        {"slack at rest below the surface zone is raised after the on-delay",
         slackAt500,
         {frame(0, 0, 100, 12345), frame(500, 0, 100, 12345), tick(5000)},
         {"500 raised slack line 100/500"}},
        {"slack while moving is raised too, with the lowest tension; latched once taut again",
         slackAt500,
         {frame(0, 0, 2000, 100), frame(100, 0, 300, 120), frame(400, 0, 250, 140),
          frame(600, 0, 300, 160), frame(700, 0, 620, 180), tick(5000), ack(6000, AlarmId::Slack)},
         {"600 raised slack line 250/500", "6000 acknowledged slack line 250/500",
          "6000 cleared slack line 250/500"}},
        {"a slack wire at the surface is normal: nothing at or above the zone's depth",
         slackAt500,
         {frame(0, 0, 100, 0), frame(600, 0, 100, 10), tick(5000), frame(6000, 0, 100, 10)},
         {}},
        {"slack goes with the wire back in the surface zone once acknowledged",
         slackAt500,
         {frame(0, 0, 100, 50), frame(500, 0, 100, 50), ack(600, AlarmId::Slack),
          frame(700, 0, 100, 8)},
         {"500 raised slack line 100/500", "600 acknowledged slack line 100/500",
          "700 cleared slack line 100/500"}},
    };
    for (const Sequence &c : cases) {
        SCOPED_TRACE(c.name);
        testing::ConsoleCapture console;
        // A new evaluator for each case, so no latched alarm or running delay passes from one to
        // the next.
        AlarmEvaluator evaluator(c.start);
        EXPECT_EQ(run(evaluator, c.steps), c.expected);
        EXPECT_EQ(evaluator.machine(AlarmId::TensionAlarm).phase(), c.tensionEnd);
        // Each transition prints exactly one line, so the counts must agree even where no event is
        // expected.
        EXPECT_EQ(console.lines().size(), static_cast<qsizetype>(c.expected.size()));
    }
}

TEST(AlarmEvaluator, ConsoleLinesNameTheAlarmValueAndLimit)
{
    testing::ConsoleCapture console;
    AlarmEvaluator evaluator(noWarning());
    evaluator.frame(0, 5120, 0, milliseconds(0));
    // 500 ms after the first frame over the limit the on-delay is complete, and this frame raises
    // the alarm.
    evaluator.frame(0, 5120, 0, milliseconds(500));
    evaluator.acknowledge(AlarmId::TensionAlarm, milliseconds(600));
    // 4000 is below 4890, the lower end of the band. The alarm is acknowledged already, so it
    // clears with this value. No events are taken in this test: the lines are printed without
    // that.
    evaluator.frame(0, 4000, 0, milliseconds(700));
    EXPECT_EQ(console.lines(),
              QStringList({"Alarm raised: tension alarm, value 5120, limit 5000",
                           "Alarm acknowledged: tension alarm, value 5120, limit 5000",
                           "Alarm cleared: tension alarm, value 4000, limit 5000"}));
}

TEST(AlarmEvaluator, OnlyAnUnacknowledgedAlarmCallsForTheTone)
{
    testing::ConsoleCapture console;
    AlarmEvaluator evaluator;
    // 4500 lies between the warning limit of 4400 and the alarm limit of 5000, so only the warning
    // can be raised.
    evaluator.frame(0, 4500, 0, milliseconds(0));
    evaluator.frame(0, 4500, 0, milliseconds(500));
    ASSERT_EQ(evaluator.machine(AlarmId::TensionWarning).phase(), AlarmPhase::Unacknowledged);
    EXPECT_FALSE(evaluator.anyUnacknowledgedAlarm()); // a warning alone is silent

    evaluator.frame(0, 5100, 0, milliseconds(600));
    // The alarm has its own delay, counted from 600 when the tension first passed 5000, not from
    // the warning's start.
    evaluator.frame(0, 5100, 0, milliseconds(1100));
    EXPECT_TRUE(evaluator.anyUnacknowledgedAlarm());
    // acknowledge() returns true only when there was something to acknowledge: not for an alarm
    // that was never raised, and not a second time for the same one.
    EXPECT_FALSE(evaluator.acknowledge(AlarmId::SpeedAlarm, milliseconds(1200)));
    EXPECT_TRUE(evaluator.acknowledge(AlarmId::TensionAlarm, milliseconds(1200)));
    // The warning is still unacknowledged here, so once more it does not call for the tone.
    EXPECT_FALSE(evaluator.anyUnacknowledgedAlarm());
    EXPECT_FALSE(evaluator.acknowledge(AlarmId::TensionAlarm, milliseconds(1300)));
}

TEST(AlarmEvaluator, LatchedAlarmsKeepTheRaisedLineApartFromTheWorstValue)
{
    testing::ConsoleCapture console;
    AlarmEvaluator evaluator(noWarning());
    evaluator.frame(0, 5120, 0, milliseconds(0));
    evaluator.frame(0, 5120, 0, milliseconds(500));     // raised at 5120
    evaluator.frame(0, 5400, 0, milliseconds(600));     // worse since
    evaluator.frame(10500, 1000, 0, milliseconds(700)); // the tension falls, latched
    // The speed has been over 10000 since 700, so its alarm is raised here, at 1200.
    evaluator.frame(10500, 1000, 0, milliseconds(1200));
    evaluator.acknowledge(AlarmId::SpeedAlarm, milliseconds(1300));
    // The numbers in each entry are the worst value, the value when raised and the limit. Tension
    // stays listed after its fall to 1000 because nobody has acknowledged it. Speed stays listed
    // although acknowledged, because 10500 is still over its limit.
    EXPECT_EQ(evaluator.latchedAlarms(),
              (std::vector<LatchedAlarm>{{AlarmId::TensionAlarm, false, 5400, 5120, 5000},
                                         {AlarmId::SpeedAlarm, true, 10500, 10500, 10000}}));
}

struct RestoreCase {
    const char *name;
    LatchedAlarm stored;
    std::vector<Step> before; // what happened since the start, before the store answered
    // What restore() must return: whether it took the stored alarm over.
    bool restored;
    std::vector<Step> after;
    std::vector<std::string> expected; // the transitions after the restore
    // Phase of the stored alarm's own machine at the end, which for one case is the warning.
    AlarmPhase end;
};

TEST(AlarmEvaluator, ARestoredAlarmIsLatchedUntilAcknowledgedAndNothingElseComesBack)
{
    // Raised at 5120 and 5400 at its worst. The two differ so that the test can tell which one is
    // shown where.
    const LatchedAlarm tension{AlarmId::TensionAlarm, false, 5400, 5120, 5000};
    // An acknowledged alarm is not taken over. If its condition still holds, the frames raise it
    // again after the usual delay.
    LatchedAlarm acknowledged = tension;
    acknowledged.acknowledged = true;
    const LatchedAlarm warning{AlarmId::TensionWarning, false, 4500, 4500, 4400};
    // In the second case the frame of 5200 has begun a delay when the stored alarm comes in. The
    // frame of 5500 then becomes the worst value. The tap at 200 finds the tension over the limit
    // and only acknowledges, although 500 ms have not passed; the fall to 1000 clears the alarm at
    // 300. In the last case the alarm was already raised again, so the stored copy is refused and
    // the newer one stays.
    const std::vector<RestoreCase> cases{
        {"a latched alarm waits for the tap, then goes",
         tension,
         {frame(0, 0, 1000)},
         true,
         {frame(100, 0, 1000), tick(60000), ack(61000, AlarmId::TensionAlarm)},
         {"61000 acknowledged tension alarm 5400/5000", "61000 cleared tension alarm 5400/5000"},
         AlarmPhase::Normal},
        {"still over the limit, the tap leaves it acknowledged until the tension falls",
         tension,
         {frame(0, 0, 5200)},
         true,
         {frame(100, 0, 5500), ack(200, AlarmId::TensionAlarm), frame(300, 0, 1000)},
         {"200 acknowledged tension alarm 5500/5000", "300 cleared tension alarm 1000/5000"},
         AlarmPhase::Normal},
        {"acknowledged before the stop, it stays away while the tension is normal",
         acknowledged,
         {},
         false,
         {frame(100, 0, 1000)},
         {},
         AlarmPhase::Normal},
        {"acknowledged before the stop, it is raised anew when the condition holds again",
         acknowledged,
         {},
         false,
         {frame(100, 0, 5300), frame(600, 0, 5300)},
         {"600 raised tension alarm 5300/5000"},
         AlarmPhase::Unacknowledged},
        {"a warning is judged from the frames, never restored",
         warning,
         {},
         false,
         {frame(100, 0, 1000)},
         {},
         AlarmPhase::Normal},
        {"raised again before the store answered, it stays as raised",
         tension,
         {frame(0, 0, 5200), frame(500, 0, 5200)},
         false,
         {},
         {},
         AlarmPhase::Unacknowledged},
    };
    for (const RestoreCase &c : cases) {
        SCOPED_TRACE(c.name);
        testing::ConsoleCapture console;
        AlarmEvaluator evaluator(noWarning());
        // The events of this part are taken and dropped on purpose, so that the expected list
        // holds only what follows the restore.
        run(evaluator, c.before);
        // Steps before the restore may have printed lines already, so the checks below look only
        // at what comes after this count.
        const qsizetype linesBefore = console.lines().size();
        EXPECT_EQ(evaluator.restore(c.stored), c.restored);
        if (c.restored) {
            // The line shows the value at raising, 5120, whereas shownValue() starts from the
            // worst, 5400.
            EXPECT_EQ(console.lines().mid(linesBefore),
                      QStringList{"Alarm restored: tension alarm, value 5120, limit 5000"});
            EXPECT_TRUE(evaluator.anyUnacknowledgedAlarm());
            EXPECT_GE(evaluator.shownValue(AlarmId::TensionAlarm), 5400);
        } else {
            EXPECT_EQ(console.lines().size(), linesBefore);
        }
        // A restore prints a line but queues no event. Otherwise the first step here would return
        // one that the expected lists do not have.
        EXPECT_EQ(run(evaluator, c.after), c.expected);
        EXPECT_EQ(evaluator.machine(c.stored.id).phase(), c.end);
    }
}

TEST(AlarmLimits, RulesRefuseWhatCouldNeverWork)
{
    struct Case {
        LimitField field;
        double value;
        bool sound;
    };
    // Each value replaces one field of the default limits, so it is judged against a warning of
    // 4400 and an alarm of 5000. The warning must be below the alarm only while the alarm is on:
    // an alarm of 0 is sound beside a warning of 4400. NaN needs a check of its own, since every
    // comparison of order with it is false and a plain test for "too large" would let it pass.
    const std::vector<Case> cases{
        {LimitField::TensionWarning, 4999, true},
        {LimitField::TensionWarning, 5000, false}, // warning must be below the alarm
        {LimitField::TensionWarning, 0, true},     // 0 disables
        {LimitField::TensionAlarm, 5500, true},
        {LimitField::TensionAlarm, 5501, false}, // above the gauge
        {LimitField::TensionAlarm, 0, true},
        {LimitField::SpeedAlarm, 11000, true},
        {LimitField::SpeedAlarm, 11000.5, false},
        {LimitField::Slack, 4399, true},
        {LimitField::Slack, 4400, false}, // slack must be below the warning
        {LimitField::Slack, -1, false},
        {LimitField::TensionAlarm, std::numeric_limits<double>::quiet_NaN(), false},
        {LimitField::SpeedAlarm, std::numeric_limits<double>::infinity(), false},
        {LimitField::Hysteresis, 10, true},
        {LimitField::Hysteresis, 11, false},
        {LimitField::OnDelay, 0, true},
    };
    // The defaults must be sound themselves, or a refusal below would say nothing about the
    // changed field.
    EXPECT_EQ(limitsProblem(AlarmLimits{}), QString());
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.field));
        SCOPED_TRACE(c.value);
        // withLimit() returns changed limits and is given fresh defaults each time, so the cases
        // do not add up.
        const AlarmLimits limits = withLimit(AlarmLimits{}, c.field, c.value);
        EXPECT_EQ(limitsProblem(limits).isEmpty(), c.sound) << limitsProblem(limits).toStdString();
    }
    // With the warning off, slack is checked against the alarm instead.
    AlarmLimits noWarn = noWarning();
    // The bound moves from 4400 to 5000. 5000 itself is refused, while 4999, too high with the
    // warning on, is now accepted.
    EXPECT_FALSE(limitsProblem(withLimit(noWarn, LimitField::Slack, 5000)).isEmpty());
    EXPECT_TRUE(limitsProblem(withLimit(noWarn, LimitField::Slack, 4999)).isEmpty());
}

} // namespace
} // namespace kestrow
