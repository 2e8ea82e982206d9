// The link's network thread: the library's loop, run by us, so that no failure of any kind ends
// it. The library's own thread ends for good after a TLS or name-lookup failure, which left a
// display retrying for ever without a connection.
#include "network/mqtt_link_shared.h"
#include "network/mqtt_reason.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <optional>
#include <utility>

namespace kestrow {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLoopWaitMs = 500; // how often the loop looks at the stop and the CONNACK's wait
constexpr auto kStopWait = std::chrono::seconds(2);

bool isTelemetry(const QByteArray &topic)
{
    return topic.endsWith("/telemetry");
}

} // namespace

MqttLink::Shared::Shared(const MqttLinkOptions &options)
    : host(options.host)
    , port(options.port)
    , keepaliveS(options.keepaliveS)
    , maxPacketBytes(options.maxPacketBytes)
    , maxRetryDelayS(options.maxRetryDelayS)
{}

MqttLink::Shared::~Shared()
{
    if (mosq)
        mosquitto_destroy(mosq);
}

bool MqttLink::Shared::stopping()
{
    const std::lock_guard lock(mutex);
    return stopRequested;
}

void MqttLink::Shared::run()
{
    int failures = 0;
    while (!stopping()) {
        const QString reason = attempt();
        if (stopping())
            break;
        if (accepted)
            failures = 0; // a connection that stood starts the back-off again at 1 s
        post([reason](MqttLink *link) { link->onFailure(reason); });
        failures = std::min(failures + 1, 100); // the wait stops growing long before
        waitBackOff(failures);
    }
    const std::lock_guard lock(mutex);
    finished = true;
    wake.notify_all();
}

QString MqttLink::Shared::attempt()
{
    failure.clear();
    accepted = false;
    closed = false;
    const QByteArray hostBytes = host.toUtf8();
    int rc = MOSQ_ERR_SUCCESS;
    if (maxPacketBytes > 0) {
        // MQTT 5: the broker learns the largest packet we take, and sends nothing larger.
        mosquitto_property *properties = nullptr;
        rc = mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE,
                                          static_cast<uint32_t>(maxPacketBytes));
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_connect_bind_v5(mosq, hostBytes.constData(), port, keepaliveS, nullptr,
                                           properties);
        mosquitto_property_free_all(&properties);
    } else {
        // The TCP connection is made here, on this thread: the library's non-blocking connect
        // under TLS never reports a refused connection, and spins on it instead.
        rc = mosquitto_connect_bind(mosq, hostBytes.constData(), port, keepaliveS, nullptr);
    }
    int error = errno;
    const Clock::time_point begun = Clock::now();
    // A broker that takes the connection and never answers is left after one and a half times
    // the keep-alive, as the library does with one that stops answering later.
    const auto noAnswer = std::chrono::milliseconds(keepaliveS * 1500);
    std::optional<Clock::time_point> stopAt;
    bool silent = false;
    while (rc == MOSQ_ERR_SUCCESS) {
        rc = mosquitto_loop(mosq, kLoopWaitMs, 1);
        error = errno;
        if (rc != MOSQ_ERR_SUCCESS)
            break;
        if (stopping()) {
            // A clean stop waits, bounded, for the last message and the DISCONNECT to go out.
            if (!stopAt)
                stopAt = Clock::now();
            if (!accepted || closed || Clock::now() - *stopAt > kStopWait)
                break;
        } else if (!accepted && Clock::now() - begun > noAnswer) {
            silent = true;
            break;
        }
    }
    if (!failure.empty())
        return libraryErrorText(QString::fromStdString(failure));
    if (silent)
        return QStringLiteral("no answer from the broker");
    return mqttReason(rc, error, {});
}

void MqttLink::Shared::waitBackOff(int failures)
{
    const int seconds = std::min(failures * failures, maxRetryDelayS);
    std::unique_lock lock(mutex);
    wake.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopRequested; });
}

void MqttLink::Shared::received(const char *topic, const void *payload, int size, bool retained)
{
    bool report = false;
    bool postDrain = false;
    {
        const std::lock_guard lock(mutex);
        if (size > kMaxMessageBytes) {
            report = oversized++ == 0;
        } else {
            if (static_cast<int>(inbox.size()) >= kMaxWaiting) {
                // A flood costs old telemetry first: the state and the alarms say what is true now.
                auto victim = std::find_if(inbox.begin(), inbox.end(),
                                           [](const Message &m) { return isTelemetry(m.topic); });
                inbox.erase(victim != inbox.end() ? victim : inbox.begin());
                report = overflowed++ == 0;
            }
            inbox.push_back({QByteArray(topic),
                             QByteArray(static_cast<const char *>(payload), size), retained});
            postDrain = !std::exchange(drainPosted, true);
        }
    }
    if (report)
        post([](MqttLink *link) { link->reportDropped(); });
    if (postDrain)
        post([](MqttLink *link) { link->drain(); });
}

} // namespace kestrow
