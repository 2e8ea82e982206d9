/*
 * Checks three things about a wire in use: where its safe working load (SWL) puts the tension
 * limits, which limits typed by hand are refused, and when the wire end warning and alarm come and
 * go. The first two are tables of cases run through one function each. The last feeds an
 * AlarmEvaluator frames with made-up times, so delays pass without waiting, and reads its events
 * back as text. Frames must be fed in time order after the wire end is set, since the events
 * depend on what came before.
 */
#include "alarms/alarm_evaluator.h"
#include "alarms/wire_limits.h"
#include "core/constants.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrow::wire_alarms {
namespace {

using std::chrono::milliseconds;

// A limit of 0 is off, so limits(0, 0) keeps the tension alarms out of a test about something
// else. Fields not set here keep their defaults.
AlarmLimits limits(double warning, double alarm, double slack = 0)
{
    AlarmLimits l;
    l.tensionWarning = warning;
    l.tensionAlarm = alarm;
    l.slack = slack;
    return l;
}

// The last three numbers are the limits expected afterwards. An empty previousSwl means that no
// wire was in use before.
struct FollowCase {
    const char *what;
    AlarmLimits before;
    std::optional<double> previousSwl;
    double swl;
    double warning;
    double alarm;
    double slack;
};

class WireLimitsFollow : public ::testing::TestWithParam<FollowCase> {};

TEST_P(WireLimitsFollow, LimitsThatFollowedMoveAndOnesSetLowerStay)
{
    const FollowCase &c = GetParam();
    const AlarmLimits after = limitsForWire(c.before, c.previousSwl, c.swl);
    // Compared without a tolerance, so the function has to arrive at these very numbers.
    EXPECT_EQ(after.tensionWarning, c.warning) << c.what;
    EXPECT_EQ(after.tensionAlarm, c.alarm) << c.what;
    EXPECT_EQ(after.slack, c.slack) << c.what;
    // An empty text means no problem: whatever the wire did to the limits, the result must still
    // be a set the display accepts.
    EXPECT_EQ(limitsProblem(after), QString()) << c.what;
}

// The warning goes to 90% of the SWL and the alarm to all of it: 4400 gives 3960 and 4400. With
// 3600/3800 and an SWL rising from 4000 to 5000, only the warning had followed; 90% of 5000 is
// 4500, past the alarm kept at 3800, so it ends at 90% of that alarm, 3420.
INSTANTIATE_TEST_SUITE_P(
    Table, WireLimitsFollow,
    ::testing::Values(FollowCase{"a first wire puts both limits on its SWL", limits(4400, 5000),
                                 std::nullopt, 4000, 3600, 4000, 0},
                      FollowCase{"a break test raising SWL moves limits that followed",
                                 limits(3600, 4000), 4000, 4400, 3960, 4400, 0},
                      FollowCase{"a limit set lower stays when SWL rises", limits(3000, 3500, 200),
                                 4000, 4400, 3000, 3500, 200},
                      FollowCase{"a limit set lower is pulled down when SWL falls under it",
                                 limits(3000, 3500), 4000, 3200, 2880, 3200, 0},
                      FollowCase{
                          "a following warning that would reach an alarm set lower keeps below it",
                          limits(3600, 3800), 4000, 5000, 3420, 3800, 0},
                      FollowCase{"a turned-off alarm is turned on by the wire", limits(0, 0), 4000,
                                 4000, 3600, 4000, 0},
                      FollowCase{"a slack limit that would reach the warning is turned off",
                                 limits(3600, 4000, 1000), 4000, 1000, 900, 1000, 0},
                      FollowCase{"an SWL past the gauge's end is held to it", limits(4400, 5000),
                                 std::nullopt, 8000, 4950, 5500, 0}));

struct RefusalCase {
    LimitField field;
    double value;
    const char *refusal; // empty: taken
};

class WireLimitRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WireLimitRefusals, NoTensionLimitAboveTheWire)
{
    // The SWL is 4000 in every case, so a warning may reach 3600.
    EXPECT_EQ(wireLimitProblem(GetParam().field, GetParam().value, 4000).toStdString(),
              GetParam().refusal);
}

// A warning of 4100 breaks both rules and gets the SWL message, so that rule comes first; 3700
// breaks only the 90% one. The speed alarm is no tension limit and passes whatever the wire.
INSTANTIATE_TEST_SUITE_P(
    Table, WireLimitRefusals,
    ::testing::Values(RefusalCase{LimitField::TensionAlarm, 4001, "不能超过安全工作负荷 4000 kg"},
                      RefusalCase{LimitField::TensionAlarm, 4000, ""},
                      RefusalCase{LimitField::TensionAlarm, 2500, ""},
                      RefusalCase{LimitField::TensionAlarm, 0, "使用钢缆时张力报警不能关闭"},
                      RefusalCase{LimitField::TensionWarning, 4100, "不能超过安全工作负荷 4000 kg"},
                      RefusalCase{LimitField::TensionWarning, 3700,
                                  "不能超过安全工作负荷的 90% 3600 kg"},
                      RefusalCase{LimitField::TensionWarning, 3600, ""},
                      RefusalCase{LimitField::SpeedAlarm, 11000, ""}));

// One line per event, such as "700 raised wire end warning 280/300": time in ms, change, alarm,
// value and limit. The names are picked by the number of the kind, so they must stay in the order
// of that enum.
std::vector<std::string> changes(AlarmEvaluator &evaluator)
{
    std::vector<std::string> seen;
    static const char *names[] = {"raised", "acknowledged", "cleared"};
    for (const AlarmChange &e : evaluator.takeEvents())
        seen.push_back(std::to_string(e.at.count()) + " " + names[static_cast<int>(e.kind)] + " " +
                       alarmName(e.id).toStdString() + " " + format(e.value).toStdString() + "/" +
                       format(e.limit).toStdString());
    return seen;
}

TEST(WireEndAlarms, TheWarningAtTheReservePlusItsMarginAndTheLatchedAlarmAtTheReserve)
{
    testing::ConsoleCapture console; // the alarms write their lines
    AlarmEvaluator evaluator(limits(0, 0));
    // A wire of 1000 m with a reserve of 100 and a margin of 200: the alarm is at 100 m left and
    // the warning at 100 + 200 = 300. What is left is 1000 less the third number of each frame.
    evaluator.setWireEnd(WireEndLimits{1000, 100, 200}, milliseconds(0));
    evaluator.frame(0, 2000, 650, milliseconds(0));    // 350 m left
    evaluator.frame(0, 2000, 705, milliseconds(100));  // 295 m
    evaluator.frame(0, 2000, 720, milliseconds(700));  // 280 m: the warning after its delay
    evaluator.frame(0, 2000, 901, milliseconds(1000)); // 99 m
    evaluator.frame(0, 2000, 905, milliseconds(1600)); // 95 m: the alarm
    evaluator.frame(0, 2000, 500, milliseconds(2000)); // hauled back: 500 m
    EXPECT_EQ(changes(evaluator),
              (std::vector<std::string>{"700 raised wire end warning 280/300",
                                        "1600 raised wire end 95/100",
                                        "2000 cleared wire end warning 500/300"}));
    // The alarm latches, as every alarm, until acknowledged.
    EXPECT_EQ(evaluator.machine(AlarmId::WireEnd).phase(), AlarmPhase::Unacknowledged);
    // The shown value stays at the one that raised the alarm, though 500 m are left by now.
    EXPECT_EQ(evaluator.shownValue(AlarmId::WireEnd), 95);
}

TEST(WireEndAlarms, NothingWithoutAWireInUse)
{
    // No setWireEnd call here, so there is no length to run out of, however much is paid out and
    // for however long.
    AlarmEvaluator evaluator(limits(0, 0));
    evaluator.frame(0, 2000, 99999, milliseconds(0));
    evaluator.frame(0, 2000, 99999, milliseconds(5000));
    EXPECT_TRUE(changes(evaluator).empty());
}

TEST(WireEndAlarms, TheWarningClearsOnlyPastItsHysteresis)
{
    AlarmEvaluator evaluator(limits(0, 0));
    evaluator.setWireEnd(WireEndLimits{1000, 100, 200}, milliseconds(0));
    evaluator.frame(0, 0, 710, milliseconds(0));   // 290 m
    evaluator.frame(0, 0, 710, milliseconds(600)); // raised
    // Back over the limit of 300 but not far enough: no event is expected at 700, only at 800 with
    // 306 m left.
    evaluator.frame(0, 0, 697, milliseconds(700)); // 303 m: inside the band, still held
    evaluator.frame(0, 0, 694, milliseconds(800)); // 306 m: cleared
    EXPECT_EQ(changes(evaluator),
              (std::vector<std::string>{"600 raised wire end warning 290/300",
                                        "800 cleared wire end warning 306/300"}));
}

} // namespace
} // namespace kestrow::wire_alarms
