#include "core/ui/frame_clock.h"

#include <QAbstractAnimation>
#include <QQuickWindow>

#include <algorithm>
#include <utility>

namespace kestrow {

struct FrameClock::Subscription::Listeners {
    std::vector<std::pair<int, Callback>> entries;
    int nextId = 0;
};

FrameClock::Subscription::Subscription(std::weak_ptr<Listeners> listeners, int id)
    : m_listeners(std::move(listeners))
    , m_id(id)
{}

FrameClock::Subscription::Subscription(Subscription &&other) noexcept
    : m_listeners(std::move(other.m_listeners))
    , m_id(std::exchange(other.m_id, 0))
{}

FrameClock::Subscription &FrameClock::Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        reset();
        m_listeners = std::move(other.m_listeners);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

FrameClock::Subscription::~Subscription()
{
    reset();
}

void FrameClock::Subscription::reset()
{
    if (auto listeners = m_listeners.lock()) {
        auto &entries = listeners->entries;
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [this](const auto &entry) { return entry.first == m_id; }),
                      entries.end());
    }
    m_listeners.reset();
    m_id = 0;
}

FrameClock::FrameClock()
    : m_listeners(std::make_shared<Subscription::Listeners>())
{}

FrameClock::~FrameClock() = default;

void FrameClock::requestFrame()
{
    if (m_requested)
        return;
    m_requested = true;
    scheduleFrame();
}

FrameClock::Subscription FrameClock::subscribe(Callback callback)
{
    const int id = ++m_listeners->nextId;
    m_listeners->entries.emplace_back(id, std::move(callback));
    return Subscription(m_listeners, id);
}

void FrameClock::deliverFrame()
{
    if (!m_requested)
        return;
    m_requested = false;
    const qint64 now = nowMs();
    // A callback may unsubscribe others (a gauge removed by a rebuild), so look each one up
    // again before calling it; one subscribed during delivery waits for the next frame.
    const auto listeners = m_listeners;
    // Kept between frames, so that a frame allocates nothing once the listeners are known.
    std::vector<int> &ids = m_deliveryIds;
    ids.clear();
    for (const auto &entry : listeners->entries)
        ids.push_back(entry.first);
    for (std::size_t i = 0; i < ids.size(); ++i) { // by index: a nested frame may clear it
        const int id = ids[i];
        auto &entries = listeners->entries;
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [id](const auto &entry) { return entry.first == id; });
        if (it == entries.end())
            continue;
        const Callback callback = it->second; // the entry may go away while it runs
        callback(now);
    }
}

// Runs without end while frames are wanted; each advance of the animation driver is a frame.
class WindowFrameClock::Ticks final : public QAbstractAnimation {
public:
    explicit Ticks(WindowFrameClock &clock)
        : m_clock(clock)
    {}

    int duration() const override { return -1; }

    void begin()
    {
        // Starting sets the time to zero at once; that is not a frame.
        m_starting = true;
        start();
        m_starting = false;
    }

protected:
    void updateCurrentTime(int) override
    {
        if (!m_starting)
            m_clock.tick();
    }

private:
    WindowFrameClock &m_clock;
    bool m_starting = false;
};

namespace {
// Lives as the window's child, so the window's clock is found from any item in it.
class ClockHolder final : public QObject {
public:
    static constexpr const char *kName = "kestrow-frame-clock";

    explicit ClockHolder(QQuickWindow *window)
        : QObject(window)
    {
        setObjectName(QString::fromLatin1(kName));
    }

    static ClockHolder *find(QQuickWindow *window)
    {
        const auto named =
            window->findChildren<QObject *>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly);
        for (QObject *child : named) {
            if (auto *holder = dynamic_cast<ClockHolder *>(child))
                return holder;
        }
        return nullptr;
    }

    std::weak_ptr<WindowFrameClock> clock;
};
} // namespace

std::shared_ptr<WindowFrameClock> WindowFrameClock::of(QQuickWindow *window)
{
    if (!window)
        return nullptr;
    auto *holder = ClockHolder::find(window);
    if (!holder)
        holder = new ClockHolder(window);
    auto clock = holder->clock.lock();
    if (!clock) {
        clock = std::make_shared<WindowFrameClock>(window);
        holder->clock = clock;
    }
    return clock;
}

WindowFrameClock::WindowFrameClock(QQuickWindow *window)
    : m_window(window)
    , m_ticks(std::make_unique<Ticks>(*this))
{
    m_elapsed.start();
}

WindowFrameClock::~WindowFrameClock()
{
    m_ticks->stop();
}

qint64 WindowFrameClock::nowMs() const
{
    return m_elapsed.elapsed();
}

void WindowFrameClock::scheduleFrame()
{
    if (!m_window)
        return;
    if (m_ticks->state() != QAbstractAnimation::Running)
        m_ticks->begin();
}

void WindowFrameClock::tick()
{
    deliverFrame();
    // Nothing more to move: let the render loop rest until the next request.
    if (!isFrameRequested())
        m_ticks->stop();
}

PacedUpdate::PacedUpdate(std::function<void()> repaint)
    : m_repaint(std::move(repaint))
{}

void PacedUpdate::setClock(std::shared_ptr<FrameClock> clock)
{
    m_frames = {};
    m_clock = std::move(clock);
    if (m_clock) {
        m_frames = m_clock->subscribe([this](qint64) {
            if (std::exchange(m_wanted, false))
                m_repaint();
        });
    }
    if (std::exchange(m_wanted, false))
        request(); // a repaint asked of the old clock is not lost
}

void PacedUpdate::request()
{
    if (!m_clock) {
        m_repaint();
        return;
    }
    m_wanted = true;
    m_clock->requestFrame();
}

void ManualFrameClock::advance(qint64 ms)
{
    m_nowMs += ms;
    deliverFrame();
}

} // namespace kestrow
