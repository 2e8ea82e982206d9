/*
 * Feeds made-up frame times into the recording rate judge and checks when its warning comes and
 * goes. Each test first marks the link live, then run() plays frames and judgements in time order,
 * and the warning is read at the end. Time is passed in as a number, so half a minute takes no
 * real waiting.
 */
#include "wire/recording_rate.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

// Feeds frames at hz from `from` to `to` (ms), judging every second against needed Hz.
void run(RecordingRate &rate, double hz, std::int64_t from, std::int64_t to, double needed)
{
    const double step = 1000.0 / hz;
    double next = static_cast<double>(from);
    for (std::int64_t t = from; t < to; t += 10) {
        // Time moves in steps of 10 ms, and frames that have fallen due are delivered at the
        // current step. This allows several per step and keeps the average at hz even when a
        // frame's interval is not a multiple of 10 ms.
        while (next <= static_cast<double>(t)) {
            rate.frame(t);
            next += step;
        }
        // Comes after the frames of the same step, so they count in the judgement. The end is
        // excluded: a run to 20000 is last judged at 19000.
        if (t % 1000 == 0)
            rate.evaluate(t, needed);
    }
}

struct RateCase {
    const char *what;
    double hz;
    double needed;
    bool warning;
};

class RecordingRates : public testing::TestWithParam<RateCase> {};

TEST_P(RecordingRates, WarnsBelowTheRateTheFactorAsksFor)
{
    RecordingRate rate;
    rate.setLive(true, 1000);
    run(rate, GetParam().hz, 1000, 31000, GetParam().needed);
    EXPECT_EQ(rate.warning(), GetParam().warning) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Table, RecordingRates,
                         testing::Values(RateCase{"2 Hz at FS 2.5", 2, 3, true},
                                         RateCase{"5 Hz at FS 2.5", 5, 3, false},
                                         RateCase{"10 Hz at FS 2.0", 10, 20, true},
                                         RateCase{"25 Hz at FS 2.0", 25, 20, false},
                                         RateCase{"1 Hz at FS 5.0", 1, 0, false}));

TEST(RecordingRate, NotJudgedUntilTheLinkHasBeenLiveAWholeWindow)
{
    RecordingRate rate;
    rate.setLive(true, 0);
    // 25 Hz is enough for the needed 20, but a window that is only partly filled would read too
    // low and warn wrongly.
    run(rate, 25, 0, 9000, 20);
    EXPECT_FALSE(rate.warning());
}

TEST(RecordingRate, ClearsOnlyOnceTheRateHasHeldForTenSeconds)
{
    RecordingRate rate;
    rate.setLive(true, 0);
    run(rate, 10, 0, 20000, 20);
    ASSERT_TRUE(rate.warning());
    EXPECT_NEAR(rate.shownRate(), 10, 0.2);
    // The window's rate reaches 20 Hz at 23 s; the warning waits until 33 s.
    run(rate, 50, 20000, 32000, 20);
    // This run is last judged at 31 s. The next one is judged at 32 s and 33 s, and the second of
    // these ends the ten seconds.
    EXPECT_TRUE(rate.warning());
    run(rate, 50, 32000, 34000, 20);
    EXPECT_FALSE(rate.warning());
}

TEST(RecordingRate, ALinkThatIsNotLiveEndsTheWarning)
{
    RecordingRate rate;
    rate.setLive(true, 0);
    run(rate, 2, 0, 15000, 3);
    ASSERT_TRUE(rate.warning());
    // No ten-second hold applies here: the first judgement after the link is lost finds no
    // warning.
    rate.setLive(false, 15000);
    rate.evaluate(16000, 3);
    EXPECT_FALSE(rate.warning());
}

} // namespace
} // namespace kestrow
