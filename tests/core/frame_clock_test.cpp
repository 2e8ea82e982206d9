// The window's frame clock: the one clock a window has, and the repaints that wait for its
// frames.
#include "core/ui/frame_clock.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

namespace kestrow {
namespace {

// Both gauges, the depth and the trend share their window's clock, so they draw in one frame.
TEST(WindowFrameClockTest, AWindowHasOneClockWhileItIsUsed)
{
    QQuickWindow first;
    QQuickWindow second;
    auto clock = WindowFrameClock::of(&first);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(WindowFrameClock::of(&first), clock);
    EXPECT_NE(WindowFrameClock::of(&second), clock);
    EXPECT_EQ(WindowFrameClock::of(nullptr), nullptr);

    const std::weak_ptr<WindowFrameClock> gone = clock;
    clock.reset();
    EXPECT_TRUE(gone.expired()); // the window does not keep it
    EXPECT_NE(WindowFrameClock::of(&first), nullptr);
}

// A value that comes with the data is repainted once, in the next frame, however often it
// changed since the last; a request before the item has a window is not lost.
TEST(PacedUpdateTest, RepaintsOncePerFrameAndOnlyWhenAsked)
{
    int repaints = 0;
    PacedUpdate paced([&repaints] { ++repaints; });
    paced.request();
    EXPECT_EQ(repaints, 1) << "no clock yet: at once";

    auto clock = std::make_shared<ManualFrameClock>();
    paced.setClock(clock);
    paced.request();
    paced.request();
    EXPECT_EQ(repaints, 1) << "waits for the frame";
    EXPECT_TRUE(clock->isFrameRequested());
    clock->advance(16);
    EXPECT_EQ(repaints, 2);
    clock->advance(16);
    EXPECT_EQ(repaints, 2) << "nothing asked: nothing repainted";

    // Moved to another window's clock between a request and its frame.
    paced.request();
    auto next = std::make_shared<ManualFrameClock>();
    paced.setClock(next);
    clock->advance(16);
    EXPECT_EQ(repaints, 2);
    next->advance(16);
    EXPECT_EQ(repaints, 3);

    // Another user of the clock asking for frames does not repaint this one.
    auto other = next->subscribe([](qint64) {});
    next->requestFrame();
    next->advance(16);
    EXPECT_EQ(repaints, 3);
}

} // namespace
} // namespace kestrow
