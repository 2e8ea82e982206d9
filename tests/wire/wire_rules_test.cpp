/*
 * Checks the arithmetic and limits behind a wire's record, then the map of its use. The first half
 * derives loads, recording rate, test dates, refusals and display texts from single values, mostly
 * by tables that start from rope() and alter it. The second half feeds payout movements into a
 * vector of 10 m stretches, counted from the outboard end, and then shortens that vector as a cut
 * does. The functions get all their input as arguments, so no test needs a clock, a file or a
 * register.
 */
#include "wire/wire_record.h"
#include "wire/wire_use.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrow {
namespace {

// A sound wire that has never been tested; each test then changes only what it is about.
Wire rope(double nominal, double factor)
{
    Wire wire;
    wire.id = QStringLiteral("A1");
    wire.kind = WireKind::WireRope;
    wire.nominalLoad = nominal;
    wire.length = 6000;
    wire.factor = factor;
    wire.installed = QDate(2025, 3, 1);
    return wire;
}

// The first three fields go in, the others are expected. The rate is 0 where no recording is asked
// for, and due is empty where no test ever falls due.
struct LoadCase {
    double nominal;
    std::optional<double> tested;
    double factor;
    double abl;
    double swl;
    double neededHz;
    std::optional<QDate> due;
};

class WireLoads : public testing::TestWithParam<LoadCase> {};

// ABL is the smaller of the nominal and the tested load, and SWL is ABL divided by the factor:
// 10000 kg tested at 9000 kg with factor 2.5 gives 9000 / 2.5 = 3600 kg.
TEST_P(WireLoads, AblIsTheLesserLoadAndSwlItsShareByTheFactor)
{
    const LoadCase &c = GetParam();
    Wire wire = rope(c.nominal, c.factor);
    wire.testedLoad = c.tested;
    // Without a test the date stays unset too, and the due date is then counted from the
    // installation.
    if (c.tested)
        wire.testDate = QDate(2025, 6, 10);
    EXPECT_DOUBLE_EQ(assumedBreakingLoad(wire), c.abl);
    EXPECT_DOUBLE_EQ(safeWorkingLoad(wire), c.swl);
    EXPECT_DOUBLE_EQ(requiredRecordingHz(wire.factor), c.neededHz);
    EXPECT_EQ(breakTestDue(wire), c.due);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WireLoads,
    testing::Values(
        // FS 5.0: no monitoring asked, no test ever due.
        LoadCase{20000, std::nullopt, 5.0, 20000, 4000, 0, std::nullopt},
        // A test below the nominal load lowers ABL; FS 2.5 is tested every 2 years.
        LoadCase{10000, 9000, 2.5, 9000, 3600, 3, QDate(2027, 6, 10)},
        // A test above the nominal load never raises ABL.
        LoadCase{10000, 12000, 2.0, 10000, 5000, 20, QDate(2026, 6, 10)},
        // Never tested: the first test is due a year after installation.
        LoadCase{6000, std::nullopt, 1.5, 6000, 4000, 20, QDate(2026, 3, 1)}));

TEST(WireLoads, OverdueOnlyAfterTheDueDay)
{
    // At factor 2.0 a test holds for one year, so this one falls due on 2026-01-15, and that day
    // itself still counts as in time.
    Wire wire = rope(10000, 2.0);
    wire.testedLoad = 9500;
    wire.testDate = QDate(2025, 1, 15);
    EXPECT_FALSE(breakTestOverdue(wire, QDate(2026, 1, 15)));
    EXPECT_TRUE(breakTestOverdue(wire, QDate(2026, 1, 16)));
    // At 5.0 there is no due date, so no day, however late, can be overdue.
    wire.factor = 5.0;
    EXPECT_FALSE(breakTestOverdue(wire, QDate(2040, 1, 1)));
}

struct RefusalCase {
    const char *what;
    void (*change)(Wire &);
    const char *refusal; // a part of the reason; empty: accepted
};

class WireRefusals : public testing::TestWithParam<RefusalCase> {};

// The rope is accepted as it stands, so a reason can only come from the change made to it.
TEST_P(WireRefusals, EachRuleHasItsReason)
{
    Wire wire = rope(10000, 2.5);
    GetParam().change(wire);
    const QString problem = wireProblem(wire);
    // Accepted cases need their own branch: contains() is true for an empty argument, so a wire
    // wrongly refused would pass.
    if (QString::fromUtf8(GetParam().refusal).isEmpty())
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    else
        EXPECT_TRUE(problem.contains(QString::fromUtf8(GetParam().refusal)))
            << GetParam().what << ": " << problem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, WireRefusals,
    testing::Values(
        RefusalCase{"sound", [](Wire &) {}, ""},
        RefusalCase{"factor 3", [](Wire &w) { w.factor = 3.0; }, "5.0、2.5、2.0 或 1.5"},
        RefusalCase{"1.5 on a cable",
                    [](Wire &w) {
                        // The kind has to change along with the factor, since 1.5 is accepted on
                        // the rope these cases start from.
                        w.kind = WireKind::EmCable;
                        w.factor = 1.5;
                    },
                    "只用于钢丝绳"},
        RefusalCase{"1.5 on rope", [](Wire &w) { w.factor = 1.5; }, ""},
        RefusalCase{"test above 1.5 x nominal",
                    [](Wire &w) {
                        // The limit is 1.5 x 10000 = 15000 kg and is itself allowed, as the next
                        // case shows.
                        w.testedLoad = 15001;
                        w.testDate = QDate(2025, 1, 1);
                    },
                    "1.5 倍"},
        RefusalCase{"test at 1.5 x nominal",
                    [](Wire &w) {
                        w.testedLoad = 15000;
                        w.testDate = QDate(2025, 1, 1);
                    },
                    ""},
        RefusalCase{"zero nominal", [](Wire &w) { w.nominalLoad = 0; }, "额定破断负荷"},
        RefusalCase{"negative length", [](Wire &w) { w.length = -5; }, "长度须大于 0"},
        RefusalCase{"NaN test",
                    [](Wire &w) {
                        // Comparisons with NaN are false, so a rule written as "refuse if <= 0"
                        // would let it through.
                        w.testedLoad = std::nan("");
                        w.testDate = QDate(2025, 1, 1);
                    },
                    "试验破断负荷须大于 0"},
        RefusalCase{"reserve at the length", [](Wire &w) { w.reserve = w.length; }, "保留长度"},
        RefusalCase{"empty id", [](Wire &w) { w.id.clear(); }, "编号"},
        RefusalCase{"33 characters", [](Wire &w) { w.id = QString(33, u'x'); }, "编号"}));

struct TextCase {
    double tension;
    const char *safety;
    const char *percent;
};

class WireTexts : public testing::TestWithParam<TextCase> {};

// The safety factor is ABL over tension and the share is tension over SWL: 3720 kg gives 10000 /
// 3720 = 2.7 and 3720 / 4000 = 93%.
TEST_P(WireTexts, SafetyFactorAndShareOfSwl)
{
    // ABL 10000 kg at FS 2.5: SWL 4000 kg.
    EXPECT_EQ(safetyFactorText(10000, 4000, GetParam().tension).toStdString(), GetParam().safety);
    EXPECT_EQ(swlPercentText(4000, GetParam().tension).toStdString(), GetParam().percent);
}

// A factor is shown from 1% of SWL, here 40 kg. At 39.9 kg the share still rounds to 1%, but the
// factor is already a dash, which also keeps a tension of 0 out of the division.
INSTANTIATE_TEST_SUITE_P(Table, WireTexts,
                         testing::Values(TextCase{3720, "安全系数 2.7", "93% SWL"},
                                         TextCase{4000, "安全系数 2.5", "100% SWL"},
                                         TextCase{40, "安全系数 250.0", "1% SWL"},
                                         TextCase{39.9, "安全系数 —", "1% SWL"},
                                         TextCase{0, "安全系数 —", "0% SWL"},
                                         TextCase{5000, "安全系数 2.0", "125% SWL"}));

// A stretch counts a pass when its middle is crossed. The middles 5, 15, 25 and 35 m are odd and
// the steps end on even metres, so no step stops exactly on one.
TEST(WireUse, PassesCountedOnceEachTimeAStretchCrossesTheSheaveUnderLoad)
{
    std::vector<WireUseBin> use;
    // Paid out to 35 m in steps of 2 m at 1000 kg (SWL 4000: loaded), then hauled to 0 at 300 kg.
    double at = 0;
    for (; at < 35; at += 2)
        recordUse(use, 6000, at, at + 2, 1000, 4000);
    // Starts from the 36 m where the first loop ended, so the way in crosses the same four
    // middles.
    for (; at > 0; at -= 2)
        recordUse(use, 6000, at, at - 2, 300, 4000);
    // The map grows only as far as the wire has run: 36 m needs four stretches.
    ASSERT_EQ(use.size(), 4u);
    EXPECT_EQ(use[0].passes, 1); // out loaded, in at 7.5 % of SWL: not counted
    EXPECT_EQ(use[3].passes, 1); // 36 m reached: the middle of 30 to 40 crossed
    EXPECT_DOUBLE_EQ(use[2].maxTension, 1000);
}

// A wire of 100 m has ten stretches, whatever payout is reported. Without a bound, 1e300 m would
// ask for an impossible number of them, and NaN has no place on the map.
TEST(WireUse, AWildPayoutNeverGrowsTheMapPastTheWire)
{
    std::vector<WireUseBin> use;
    recordUse(use, 100, 0, 1e300, 1000, 4000);
    recordUse(use, 100, -1e300, std::nan(""), 1000, 4000);
    EXPECT_EQ(use.size(), 10u);
}

// cutUse changes the map in place, so the 10 m cut works on a copy and the 15 m cut on the
// original. A whole stretch cut off simply drops the first entry.
TEST(WireUse, ACutMovesTheMapInboardKeepingTheWorstOfOverlappedStretches)
{
    std::vector<WireUseBin> use{{1, 100}, {5, 900}, {2, 400}, {0, 0}};
    std::vector<WireUseBin> whole = use;
    cutUse(whole, 10);
    EXPECT_EQ(whole, (std::vector<WireUseBin>{{5, 900}, {2, 400}, {0, 0}}));
    // 15 m: the new 0 to 10 m was the old 15 to 25 m.
    cutUse(use, 15);
    // The old 15 to 25 m overlaps {5, 900} and {2, 400}, and the larger values stay. The next
    // stretch, old 25 to 35 m, takes {2, 400} over {0, 0}, and the last has only {0, 0} left.
    EXPECT_EQ(use, (std::vector<WireUseBin>{{5, 900}, {2, 400}, {0, 0}}));
}

} // namespace
} // namespace kestrow
