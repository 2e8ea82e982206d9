#pragma once

#include "core/ui/frame_clock.h"

#include <functional>
#include <memory>
#include <optional>

namespace kestrow::detail {

/// One gauge's animation: the settled value, the current run from a begin to an end value, and
/// the 800 ms clock that moves the run along the ease-out curve on display frames.
class SpeedometerState {
public:
    /// unplacedFrame runs on a frame that arrives before set-up (the gauge's first frame);
    /// changed runs whenever the animated value may have moved.
    struct Hooks {
        std::function<void()> unplacedFrame;
        std::function<void()> changed;
    };

    static constexpr qint64 kRunMs = 800;

    explicit SpeedometerState(Hooks hooks);
    SpeedometerState(const SpeedometerState &) = delete;
    SpeedometerState &operator=(const SpeedometerState &) = delete;
    ~SpeedometerState();

    bool isSetUp() const { return m_setUp; }
    /// The gauge is placed: it shows this (clamped) value at once, settled, with no run.
    void setUp(double value);
    /// A new (clamped) target: a run from the value shown now, replacing any run in progress.
    void update(double target);

    /// Frames now come from this clock (none when null); a run keeps the time it has had.
    void setFrameClock(std::shared_ptr<FrameClock> clock);
    bool hasFrameClock() const { return m_clock != nullptr; }

    double value() const;
    double displaySpeed() const { return _displaySpeed; }
    bool isRunning() const { return _controller.running; }

private:
    struct Controller {
        double progress = 0.0;
        bool running = false;
        std::optional<qint64> startMs; // the value's arrival, else the run's first frame
    };
    struct Run {
        double begin = 0.0;
        double end = 0.0;
    };

    void onFrame(qint64 nowMs);
    double valueAt(double progress) const;
    double progressAt(qint64 nowMs) const; // of a run that has its start time

    Hooks m_hooks;
    bool m_setUp = false;
    double _displaySpeed = 0.0;
    Run _anim;
    Controller _controller;
    // Declared in this order so that the subscription (the controller's tick) goes first.
    std::shared_ptr<FrameClock> m_clock;
    FrameClock::Subscription m_subscription;
};

} // namespace kestrow::detail
