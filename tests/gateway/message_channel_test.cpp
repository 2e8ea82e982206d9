/*
 * Checks who receives which message from a MessageChannel, and when. add() only queues; the tests
 * then trigger the delivery themselves through deliverPending(), which fixes the point at which
 * callbacks run and lets them subscribe, cancel or close between queueing and delivery. The
 * remaining tests cover a subscriber that throws and a subscription that outlives its channel.
 */
#include "gateway/message_channel.h"
#include "support/console_capture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace kestrow {
namespace {

// Deliveries are events posted to the channel. This sends just those at once, without running an
// event loop.
void deliverPending(MessageChannel &channel)
{
    QCoreApplication::sendPostedEvents(&channel);
}

Message numbered(int n)
{
    return Message::object({{"n", n}});
}

TEST(MessageChannelTest, DeliversInOrderOnALaterTurnToEverySubscriber)
{
    MessageChannel channel;
    std::vector<int> first, second;
    auto a = channel.subscribe([&](const Message &m) { first.push_back(m["n"].get<int>()); });
    auto b = channel.subscribe([&](const Message &m) { second.push_back(m["n"].get<int>()); });
    for (int i = 0; i < 3; ++i)
        channel.add(numbered(i));
    EXPECT_TRUE(first.empty()); // never inside add()
    deliverPending(channel);
    EXPECT_EQ(first, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(second, first);
}

TEST(MessageChannelTest, ASubscriberGetsOnlyWhatWasAddedWhileItWasSubscribed)
{
    MessageChannel channel;
    // The channel keeps nothing for later subscribers, so neither list may contain 0.
    channel.add(numbered(0)); // nobody listens: dropped
    std::vector<int> early, late;
    auto a = channel.subscribe([&](const Message &m) { early.push_back(m["n"].get<int>()); });
    channel.add(numbered(1));
    auto b = channel.subscribe([&](const Message &m) { late.push_back(m["n"].get<int>()); });
    channel.add(numbered(2));
    // Both messages are already queued for this subscriber, yet cancelling before the delivery
    // must drop them.
    a.cancel();
    deliverPending(channel);
    EXPECT_TRUE(early.empty()); // cancelled before delivery
    EXPECT_EQ(late, (std::vector<int>{2}));
}

// A subscriber cancelled while a message is being delivered hears nothing more, from that
// message on, and so does one that cancels itself.
TEST(MessageChannelTest, ACancellationDuringADeliveryStopsAtOnce)
{
    MessageChannel channel;
    std::vector<int> first, second;
    // Declared first because the callback below captures it by reference. That callback also
    // captures its own subscription, which works because it runs only at delivery, when both have
    // been assigned.
    ChannelSubscription b;
    ChannelSubscription a = channel.subscribe([&](const Message &m) {
        first.push_back(m["n"].get<int>());
        if (m["n"].get<int>() == 1)
            b.cancel();
        if (m["n"].get<int>() == 2)
            a.cancel();
    });
    b = channel.subscribe([&](const Message &m) { second.push_back(m["n"].get<int>()); });
    for (int i = 0; i < 4; ++i)
        channel.add(numbered(i));
    deliverPending(channel);
    EXPECT_EQ(first, (std::vector<int>{0, 1, 2}));
    // The first subscriber runs before the second, so cancelling b while handling message 1
    // already keeps that message from it.
    EXPECT_EQ(second, (std::vector<int>{0}));
    EXPECT_FALSE(a.isActive());
    EXPECT_FALSE(b.isActive());
}

TEST(MessageChannelTest, CloseEndsStreamsAfterQueuedMessagesAndRefusesMore)
{
    MessageChannel channel;
    int received = 0;
    auto subscription = channel.subscribe([&](const Message &) { ++received; });
    channel.add(numbered(1));
    channel.close();
    EXPECT_TRUE(channel.isClosed());
    // Message 1 was queued before the close and is still delivered below; only new messages are
    // refused.
    EXPECT_THROW(channel.add(numbered(2)), std::runtime_error);
    deliverPending(channel);
    EXPECT_EQ(received, 1);
    // Ended by the close itself, as nobody called cancel().
    EXPECT_FALSE(subscription.isActive());
}

TEST(MessageChannelTest, AFailingSubscriberIsReportedAndOthersStillReceive)
{
    testing::ConsoleCapture console;
    MessageChannel channel;
    int received = 0;
    // Subscribed first, so the other one can count its message only if the exception is caught for
    // each subscriber separately.
    auto a = channel.subscribe([](const Message &) { throw std::runtime_error("boom"); });
    auto b = channel.subscribe([&](const Message &) { ++received; });
    channel.add(numbered(1));
    deliverPending(channel);
    EXPECT_EQ(received, 1);
    EXPECT_EQ(console.lines(), QStringList{"Unhandled error: boom"});
}

TEST(MessageChannelTest, ASubscriptionMayOutliveItsChannel)
{
    ChannelSubscription subscription;
    {
        // The channel is destroyed with a message still queued and the subscription active. The
        // later cancel() must therefore not reach into the channel.
        MessageChannel channel;
        subscription = channel.subscribe([](const Message &) {});
        channel.add(numbered(1));
    }
    subscription.cancel();
    EXPECT_FALSE(subscription.isActive());
}

} // namespace
} // namespace kestrow
