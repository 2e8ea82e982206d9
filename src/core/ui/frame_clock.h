#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QQuickWindow;

namespace kestrow {

/// A source of display frames with a monotonic time in milliseconds. Frames are delivered only
/// after one was requested, so an idle gauge costs nothing; each request yields one frame.
class FrameClock {
public:
    using Callback = std::function<void(qint64 nowMs)>;

    /// Keeps a callback registered; destroying it unregisters the callback, even from inside a
    /// frame being delivered.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription &&other) noexcept;
        Subscription &operator=(Subscription &&other) noexcept;
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;
        ~Subscription();

    private:
        friend class FrameClock;
        struct Listeners;
        Subscription(std::weak_ptr<Listeners> listeners, int id);
        void reset();

        std::weak_ptr<Listeners> m_listeners;
        int m_id = 0;
    };

    FrameClock();
    FrameClock(const FrameClock &) = delete;
    FrameClock &operator=(const FrameClock &) = delete;
    virtual ~FrameClock();

    virtual qint64 nowMs() const = 0;

    /// Asks for one more frame; several requests before it comes yield one frame.
    void requestFrame();
    bool isFrameRequested() const { return m_requested; }

    [[nodiscard]] Subscription subscribe(Callback callback);

protected:
    /// Makes the underlying display produce a frame soon.
    virtual void scheduleFrame() = 0;
    /// Hands a frame to every subscriber, if one was requested.
    void deliverFrame();

private:
    std::shared_ptr<Subscription::Listeners> m_listeners;
    std::vector<int> m_deliveryIds;
    bool m_requested = false;
};

/// Keeps frames to the screen's refresh where nothing else does. A screen with vsync shows frames
/// no faster than it refreshes; a render loop without it (a virtual display, VNC, software GL)
/// comes round again as soon as a frame is done, which the pacer learns from the time between
/// a frame and the next one the loop offers, and then holds each frame back to the refresh.
class FramePacer {
public:
    explicit FramePacer(double refreshHz);

    /// A frame the render loop offers at nowMs: 0 to show it, or how many ms to wait first.
    /// continuous: the loop ran on since the last frame shown (no pause, no wait in between).
    qint64 offer(qint64 nowMs, bool continuous);

    /// The render loop runs free of any vsync, as far as the frames tell.
    bool freeRunning() const { return m_loopMs < kFreeRunning * m_intervalMs; }

private:
    static constexpr double kFreeRunning = 0.8;

    double m_intervalMs;
    double m_loopMs;      // the loop's own time from a frame to the next, smoothed
    qint64 m_shownMs = 0; // the last frame shown
    bool m_shown = false;
};

/// Frames of a Qt Quick window, paced by Qt's animation driver: while a frame is wanted an
/// animation runs, so the render loop advances it once per frame it shows (at the screen's
/// refresh, or on Qt's own timer where there is no vsync), as it advances QML animations. A
/// frame is delivered when the animations advance, before the items are synchronised, so an
/// update() made then is shown in the same frame. Where the loop runs free of vsync, the
/// pacer holds frames back to the screen's refresh.
///
/// One clock per window: everything that moves with the data (both needles, the depth, the
/// trend) draws in the same frames, and the pacer sees all of them.
class WindowFrameClock final : public FrameClock {
public:
    /// The window's clock, made with its first user; it ends with its last user.
    static std::shared_ptr<WindowFrameClock> of(QQuickWindow *window);

    explicit WindowFrameClock(QQuickWindow *window);
    ~WindowFrameClock() override;

    qint64 nowMs() const override;

protected:
    void scheduleFrame() override;

private:
    class Ticks;
    void tick();

    QPointer<QQuickWindow> m_window;
    std::unique_ptr<Ticks> m_ticks;
    QElapsedTimer m_elapsed;
    FramePacer m_pacer;
    QTimer *m_held;            // restarts the ticks once a held-back frame is due
    bool m_continuous = false; // the ticks ran on since the last frame shown
};

/// An item's repaint that waits for its window's next frame: a change that comes with the data
/// (a new depth, the trend's next slot) is drawn in the gauges' frame, never in one of its own.
class PacedUpdate {
public:
    /// repaint: the item's update(), run at most once per frame, and only after a request.
    explicit PacedUpdate(std::function<void()> repaint);

    /// Frames from clock from now on; without one, a request repaints at once.
    void setClock(std::shared_ptr<FrameClock> clock);
    void request();

private:
    std::function<void()> m_repaint;
    std::shared_ptr<FrameClock> m_clock;
    FrameClock::Subscription m_frames;
    bool m_wanted = false;
};

/// A clock whose time moves only when told: for tests and for rendering chosen frames.
class ManualFrameClock final : public FrameClock {
public:
    qint64 nowMs() const override { return m_nowMs; }

    /// Moves time on by ms, then delivers a frame if one was requested.
    void advance(qint64 ms);
    /// Moves time on by ms with no frame (something happening between two frames).
    void pass(qint64 ms) { m_nowMs += ms; }

protected:
    void scheduleFrame() override {}

private:
    qint64 m_nowMs = 0;
};

} // namespace kestrow
