// The window's frame clock: the pacer that keeps frames to the screen's refresh where the render
// loop has no vsync (fed with the times a render loop would offer frames at), the one clock a
// window has, and the repaints that wait for its frames.
#include "core/ui/frame_clock.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

#include <vector>

namespace kestrow {
namespace {

struct Loop {
    const char *name;
    std::vector<qint64> gaps; // the loop's time from one offer to the next, repeated
};

// A loop paced by vsync, on time or with a late frame and its catch-up, shows every frame.
TEST(FramePacerTest, FramesPacedByTheScreenAreAllShown)
{
    for (const Loop &loop : {Loop{"steady", {17, 16, 17}}, Loop{"late and caught up", {25, 9, 16}},
                             Loop{"slow machine", {33, 34}}}) {
        FramePacer pacer(60);
        qint64 now = 0;
        for (int frame = 0; frame < 300; ++frame) {
            ASSERT_EQ(pacer.offer(now, frame > 0), 0) << loop.name << ", frame " << frame;
            now += loop.gaps[frame % loop.gaps.size()];
        }
        EXPECT_FALSE(pacer.freeRunning()) << loop.name;
    }
}

// A loop without vsync offers the next frame as soon as one is done: after a few frames it
// is held to the refresh, and it stays so.
TEST(FramePacerTest, ALoopWithoutVsyncIsHeldToTheRefresh)
{
    for (const qint64 loopMs : {1, 5, 11, 13}) {
        FramePacer pacer(60);
        qint64 now = 0;
        bool continuous = false;
        int shown = 0;
        while (now < 10'000) {
            const qint64 wait = pacer.offer(now, continuous);
            if (wait > 0) {
                now += wait; // the clock restarts the loop once the frame is due
                continuous = false;
                continue;
            }
            ++shown;
            now += loopMs;
            continuous = true;
        }
        EXPECT_TRUE(pacer.freeRunning()) << loopMs << " ms";
        EXPECT_LE(shown, 610) << loopMs << " ms"; // 60 a second, and the first few
        EXPECT_GE(shown, 550) << loopMs << " ms";
    }
}

// Pauses (nothing to move) and the clock's own waits say nothing of the loop's pace.
TEST(FramePacerTest, PausesDoNotCountAsTheLoopsPace)
{
    FramePacer pacer(50);
    qint64 now = 0;
    for (int burst = 0; burst < 20; ++burst) {
        EXPECT_EQ(pacer.offer(now, false), 0);
        now += 500;
    }
    EXPECT_FALSE(pacer.freeRunning());
}

// Both gauges, the depth and the trend share their window's clock, so one pacer sees them all.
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
