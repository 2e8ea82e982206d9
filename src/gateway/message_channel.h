#pragma once

#include <QObject>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kestrow {

/// A decoded gateway message: always a JSON object, members in order of first appearance.
using Message = nlohmann::ordered_json;

class MessageChannel;

/// A subscriber's place on a MessageChannel; cancels itself when destroyed. Safe to outlive
/// the channel.
class ChannelSubscription {
public:
    ChannelSubscription() = default;
    ChannelSubscription(ChannelSubscription &&other) noexcept;
    ChannelSubscription &operator=(ChannelSubscription &&other) noexcept;
    ChannelSubscription(const ChannelSubscription &) = delete;
    ChannelSubscription &operator=(const ChannelSubscription &) = delete;
    ~ChannelSubscription() { cancel(); }

    /// Stops delivery to this subscriber, also of messages already queued for it.
    void cancel();
    bool isActive() const;

private:
    friend class MessageChannel;
    struct Subscribers;
    ChannelSubscription(std::weak_ptr<Subscribers> registry, int id)
        : m_registry(std::move(registry))
        , m_id(id)
    {}
    std::weak_ptr<Subscribers> m_registry;
    int m_id = 0;
};

/// A broadcast channel of gateway messages. Each subscriber receives, in order, every message
/// added while it is subscribed, on a later turn of the event loop (never inside add()).
/// A message added while nobody is subscribed is dropped.
class MessageChannel : public QObject {
    Q_OBJECT
public:
    explicit MessageChannel(QObject *parent = nullptr);
    ~MessageChannel() override;

    /// Queues a message for the current subscribers; throws std::runtime_error when closed.
    void add(Message message);
    /// Ends the subscribers' streams once the messages already queued have been delivered.
    void close();
    bool isClosed() const { return m_closed; }

    ChannelSubscription subscribe(std::function<void(const Message &)> onData);

    /// Messages queued and not yet delivered.
    qsizetype pendingCount() const { return static_cast<qsizetype>(m_queue.size()); }

signals:
    /// Every queued message has been delivered; a paused reader may go on.
    void drained();

protected:
    void customEvent(QEvent *event) override;

private:
    struct Pending {
        Message message;
        std::uint64_t sequence;
    };
    void scheduleDelivery();
    void deliver();

    std::shared_ptr<ChannelSubscription::Subscribers> m_subscribers;
    std::vector<Pending> m_queue;
    std::vector<Pending> m_delivering;
    std::uint64_t m_nextSequence = 0;
    bool m_deliveryPosted = false;
    bool m_closed = false;
};

} // namespace kestrow
