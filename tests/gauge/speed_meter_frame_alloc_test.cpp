// A frame that only moves the value allocates nothing: the scene's update rewrites vertices, a
// transform and glyph quads in place. Counted with a replaced global operator new.
#include "gauge/scenegraph/speed_meter_scene.h"
#include "support/console_capture.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_allocations{0};
} // namespace

namespace {
void *countedAlloc(std::size_t size) noexcept
{
    ++g_allocations;
    return std::malloc(size == 0 ? 1 : size);
}
} // namespace

// Every plain form is replaced, so that memory from any of them (the GL driver uses the
// nothrow and array forms) is released by the matching replaced delete.
void *operator new(std::size_t size)
{
    if (void *p = countedAlloc(size))
        return p;
    throw std::bad_alloc();
}

void *operator new[](std::size_t size)
{
    if (void *p = countedAlloc(size))
        return p;
    throw std::bad_alloc();
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return countedAlloc(size);
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return countedAlloc(size);
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete[](void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}

void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}

namespace kestrow::detail {
namespace {

TEST(SpeedometerSceneFrame, MovingTheValueAllocatesNothing)
{
    QQuickWindow window;
    window.resize(480, 480);
    window.show();
    // Textures need the window's graphics set up, which its first frame does.
    ASSERT_TRUE(testing::processEventsUntil([&] { return window.isExposed(); }));
    window.grabWindow();

    SpeedometerScene scene;
    SpeedometerFrame frame;
    frame.maxValue = 11000;
    frame.label = QStringLiteral("SPD km/h");
    frame.size = QSizeF(480, 480);
    frame.look.peakValue = 9000;
    frame.look.warnLimit = 7000;
    frame.look.alarmLimit = 9000;
    frame.value = 1234.5;
    scene.update(frame, window); // paints the dial and the hub, fills the atlas
    const int uploads = scene.textureUploads();

    const long before = g_allocations.load();
    for (int step = 0; step < 200; ++step) {
        frame.value = 11000.0 * step / 199.0; // every digit count, every needle angle
        frame.look.peakValue = frame.value;
        scene.update(frame, window);
    }
    EXPECT_EQ(g_allocations.load() - before, 0);
    EXPECT_EQ(scene.textureUploads(), uploads);
}

} // namespace
} // namespace kestrow::detail
