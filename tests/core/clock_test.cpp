/*
 * Checks that a HeldTime freezes both the steady and the UTC clock for its own thread until the
 * outermost one ends, while other threads keep reading running time.
 */
#include "core/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace kestrow {
namespace {

// The clocks count whole milliseconds, so sleeping 3 ms makes a running clock read strictly more
// than before.
void waitPastAMillisecond()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
}

// Everything one gateway message sets off reads the same time; before and after, the clocks run.
TEST(ClockTest, AHeldTimeGivesOneTimeToEveryReadOnItsThreadAndNoneElsewhere)
{
    const std::int64_t before = clock::steadyMs();
    waitPastAMillisecond();
    std::int64_t steady = 0, utc = 0, otherThread = 0;
    {
        const clock::HeldTime held;
        steady = clock::steadyMs();
        utc = clock::utcMs();
        EXPECT_GT(steady, before);
        waitPastAMillisecond();
        {
            const clock::HeldTime inner; // the outer one counts
            EXPECT_EQ(clock::steadyMs(), steady);
        }
        // The end of the inner hold must not release the outer one.
        EXPECT_EQ(clock::steadyMs(), steady);
        EXPECT_EQ(clock::utcMs(), utc);
        std::thread([&] { otherThread = clock::steadyMs(); }).join();
        EXPECT_GT(otherThread, steady);
    }
    EXPECT_GT(clock::steadyMs(), steady);
    EXPECT_GT(clock::utcMs(), utc);
    const auto systemMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // A minute of tolerance proves UTC milliseconds since the epoch without depending on the
    // test's speed.
    EXPECT_NEAR(static_cast<double>(utc), static_cast<double>(systemMs), 60'000.0);
}

} // namespace
} // namespace kestrow
