// The watchdog the window tests run under: a hang ends in a failure that shows where each
// thread stood, and a test that finishes in time is left alone.
#include "support/watchdog.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrow::testing {
namespace {

void hangFor(std::chrono::seconds limit)
{
    const Watchdog watchdog(limit, "HangingTest.Body");
    std::this_thread::sleep_for(limit * 30);
}

TEST(WatchdogDeathTest, AHangPrintsItsNameAndEveryStackAndAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(hangFor(std::chrono::seconds(1)),
                 "HangingTest.Body still running after 1 s(.|\n)*hangFor");
}

TEST(WatchdogTest, AFinishedTestIsLeftAlone)
{
    {
        const Watchdog watchdog(std::chrono::seconds(1), "QuickTest.Body");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // past the limit: no abort
    SUCCEED();
}

} // namespace
} // namespace kestrow::testing
