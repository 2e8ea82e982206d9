#pragma once

#include "network/mqtt_link.h"

#include <QByteArray>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

struct mosquitto;

namespace kestrow {

/// What the link's network thread shares with the event loop. The thread holds it as long as it
/// runs, so a thread still stuck in a name lookup when the display stops never outlives it; its
/// callbacks reach the link only through post(), which stops once the link has gone.
struct MqttLink::Shared {
    struct Message {
        QByteArray topic;
        QByteArray payload;
        bool retained = false;
    };

    explicit Shared(const MqttLinkOptions &options);
    ~Shared();

    /// Queues a call on the link's event loop, unless the link has gone.
    template<class F>
    void post(F call)
    {
        const std::lock_guard lock(mutex);
        if (MqttLink *link = owner) {
            QMetaObject::invokeMethod(
                link, [link, call = std::move(call)] { call(link); }, Qt::QueuedConnection);
        }
    }

    /// Hands the library's callbacks this object.
    void installCallbacks();
    /// The network thread: connects, runs the library's loop, waits out the back-off, again,
    /// until stopped.
    void run();
    /// One connection attempt and the loop while it stands; returns the reason it ended.
    QString attempt();
    void waitBackOff(int failures);
    bool stopping();
    /// Called on the library's thread with each message: bounded, oldest telemetry dropped first.
    void received(const char *topic, const void *payload, int size, bool retained);

    mosquitto *mosq = nullptr;
    QString host;
    int port = 0;
    int keepaliveS = 10;
    int maxPacketBytes = 0;
    int maxRetryDelayS = 30;

    std::mutex mutex; // guards what follows, up to the thread's own part
    std::condition_variable wake;
    MqttLink *owner = nullptr;
    bool stopRequested = false;
    bool finished = false;
    std::deque<Message> inbox;
    bool drainPosted = false;
    int oversized = 0;
    int overflowed = 0;

    std::atomic_int outgoing{0}; // messages handed to the library and not yet written (or acked)

    // The network thread's own, touched only inside the library's callbacks and run().
    std::string failure;   // the first error the library named during this attempt
    bool accepted = false; // a CONNACK accepted this attempt
    bool closed = false;   // a clean disconnect finished
};

} // namespace kestrow
