#pragma once

#include <QElapsedTimer>
#include <QPointer>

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

/// Frames of a Qt Quick window, paced by Qt's animation driver: while a frame is wanted an
/// animation runs, so the render loop advances it once per frame it shows (at the screen's
/// refresh, or on Qt's own timer where there is no vsync), as it advances QML animations. A
/// frame is delivered when the animations advance, before the items are synchronised, so an
/// update() made then is shown in the same frame.
///
/// One clock per window: everything that moves with the data (both needles, the depth, the
/// trend) draws in the same frames, and none asks for a frame of its own.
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
