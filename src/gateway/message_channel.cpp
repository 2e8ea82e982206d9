/*
 * Queues messages and hands them to subscribers from a posted event. add() numbers and queues a
 * message, scheduleDelivery() keeps at most one event posted, and deliver() takes the whole queue
 * and offers each message to the subscribers. The channel owns the subscriber list and
 * subscriptions refer to it weakly, which is why a subscription can be cancelled after the channel
 * is gone.
 */
#include "gateway/message_channel.h"

#include "core/call_list.h"
#include "core/console.h"

#include <QCoreApplication>
#include <QEvent>

#include <stdexcept>

namespace kestrow {

struct ChannelSubscription::Subscribers {
    struct Subscriber {
        int id;
        std::uint64_t firstSequence; // messages added before the subscription aren't its own
        std::function<void(const Message &)> onData;
        // Cleared at its cancellation: one cancelled during a delivery hears nothing more, not
        // even the rest of the message in hand.
        std::shared_ptr<bool> live;
    };
    CallList<Subscriber> subscribers;
    int nextId = 0;

    void remove(const std::function<bool(const Subscriber &)> &which)
    {
        // Clear the flags before erasing: a walk under way may still hold the old list, and the
        // flag is what makes it pass over a removed entry.
        for (const Subscriber &s : subscribers.entries())
            if (which(s))
                *s.live = false;
        subscribers.change([&](auto &all) { std::erase_if(all, which); });
    }
};

namespace {
// Registered with Qt, so it can't collide with another registered event type.
const QEvent::Type kDeliverEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}

// The source is left with an empty registry, so its destructor cancels nothing.
ChannelSubscription::ChannelSubscription(ChannelSubscription &&other) noexcept
    : m_registry(std::exchange(other.m_registry, {}))
    , m_id(std::exchange(other.m_id, 0))
{}

ChannelSubscription &ChannelSubscription::operator=(ChannelSubscription &&other) noexcept
{
    // The place held so far is given up before the new one is taken. Without this check, a
    // self-move would cancel the very subscription being kept.
    if (this != &other) {
        cancel();
        m_registry = std::exchange(other.m_registry, {});
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void ChannelSubscription::cancel()
{
    // lock() yields nothing once the channel is gone, and the reset below makes a second cancel()
    // do nothing.
    if (auto registry = m_registry.lock())
        registry->remove([id = m_id](const auto &s) { return s.id == id; });
    m_registry.reset();
}

bool ChannelSubscription::isActive() const
{
    const auto registry = m_registry.lock();
    if (!registry)
        return false;
    for (const auto &s : registry->subscribers.entries()) {
        if (s.id == m_id)
            return true;
    }
    return false;
}

MessageChannel::MessageChannel(QObject *parent)
    : QObject(parent)
    , m_subscribers(std::make_shared<ChannelSubscription::Subscribers>())
{}

MessageChannel::~MessageChannel() = default;

void MessageChannel::add(Message message)
{
    if (m_closed)
        throw std::runtime_error("Cannot add event after closing");
    const std::uint64_t sequence = m_nextSequence++;
    if (m_subscribers->subscribers.empty())
        return;
    m_queue.push_back({std::move(message), sequence});
    scheduleDelivery();
}

void MessageChannel::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_queue.empty())
        m_subscribers->remove([](const auto &) { return true; });
    else
        scheduleDelivery(); // the streams end after what is already queued
}

ChannelSubscription MessageChannel::subscribe(std::function<void(const Message &)> onData)
{
    // A closed channel hands back an inactive subscription, where add() would throw.
    if (m_closed)
        return {};
    const int id = ++m_subscribers->nextId;
    m_subscribers->subscribers.change([&](auto &all) {
        // The next number to be given out is the first this subscriber may hear: with messages 0
        // to 4 already queued, firstSequence is 5 and deliver() skips those five for it.
        all.push_back({id, m_nextSequence, std::move(onData), std::make_shared<bool>(true)});
    });
    return ChannelSubscription(m_subscribers, id);
}

void MessageChannel::scheduleDelivery()
{
    // One event serves any number of messages, since deliver() takes all that are queued by then.
    if (m_deliveryPosted)
        return;
    m_deliveryPosted = true;
    QCoreApplication::postEvent(this, new QEvent(kDeliverEvent));
}

void MessageChannel::customEvent(QEvent *event)
{
    if (event->type() == kDeliverEvent)
        deliver();
}

void MessageChannel::deliver()
{
    // Cleared before the callbacks run, so that an add() from one of them posts a new event for
    // its message.
    m_deliveryPosted = false;
    // Swap the queue out: a subscriber may add (or spin the event loop) while we deliver.
    std::swap(m_delivering, m_queue);
    const auto registry = m_subscribers;
    for (const Pending &pending : m_delivering) {
        // A callback may cancel itself or others, or subscribe: the walk holds on to its list.
        registry->subscribers.walk([&pending](const auto &subscriber) {
            if (!*subscriber.live || pending.sequence < subscriber.firstSequence)
                return;
            try {
                subscriber.onData(pending.message);
            } catch (const std::exception &error) {
                // Nothing may escape into the event loop.
                console::reportUnhandled(QString::fromUtf8(error.what()));
            }
        });
    }
    m_delivering.clear();
    // When close() found messages still queued, the subscriptions end here, after the last of
    // them.
    if (m_closed && m_queue.empty())
        registry->remove([](const auto &) { return true; });
    // Held back when a callback has added more; the delivery already posted for those will emit
    // it.
    if (m_queue.empty())
        emit drained();
}

} // namespace kestrow
