// The link's network thread: the library's loop, run by us, so that no failure of any kind ends
// it. The library's own thread ends for good after a TLS or name-lookup failure, which left a
// display retrying for ever without a connection.
#include "network/mqtt_link_shared.h"
#include "network/mqtt_reason.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <utility>

namespace kestrow {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLoopWaitMs = 500; // how often the loop looks at the stop and the CONNACK's wait
constexpr auto kStopWait = std::chrono::seconds(2);

// A socket whose connection attempt has failed: closed (POLLHUP) though never connected. Its
// error, when the library's read has not taken it already, says why.
bool connectionDead(mosquitto *mosq, int &error)
{
    const int fd = mosquitto_socket(mosq);
    if (fd < 0)
        return false;
    pollfd probe{fd, POLLOUT, 0};
    if (::poll(&probe, 1, 0) != 1 || (probe.revents & (POLLHUP | POLLERR)) == 0)
        return false;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = 0;
    return true;
}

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

// The library's callbacks run on the network thread; they touch only the shared part.
void MqttLink::Shared::installCallbacks()
{
    mosquitto_connect_callback_set(mosq, [](mosquitto *, void *obj, int rc) {
        auto *shared = static_cast<MqttLink::Shared *>(obj);
        shared->accepted = rc == 0;
        if (rc != 0) {
            shared->failure = "refused: " + std::string(mosquitto_connack_string(rc));
            return;
        }
        shared->outgoing = 0; // what waited for the last connection was dropped with it
        shared->post([](MqttLink *link) { link->onConnect(0); });
    });
    mosquitto_disconnect_callback_set(mosq, [](mosquitto *, void *obj, int rc) {
        if (rc == 0)
            static_cast<MqttLink::Shared *>(obj)->closed = true;
    });
    mosquitto_publish_callback_set(mosq, [](mosquitto *, void *obj, int) {
        auto &count = static_cast<MqttLink::Shared *>(obj)->outgoing;
        int waiting = count.load();
        while (waiting > 0 && !count.compare_exchange_weak(waiting, waiting - 1)) {
        }
    });
    mosquitto_message_callback_set(mosq, [](mosquitto *, void *obj, const mosquitto_message *m) {
        static_cast<MqttLink::Shared *>(obj)->received(m->topic, m->payload, m->payloadlen,
                                                       m->retain);
    });
    // The library names TLS failures only in its log; the first error of an attempt is its reason.
    mosquitto_log_callback_set(mosq, [](mosquitto *, void *obj, int level, const char *text) {
        auto *shared = static_cast<MqttLink::Shared *>(obj);
        if ((level & MOSQ_LOG_ERR) != 0 && shared->failure.empty())
            shared->failure = text;
    });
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
        // The only MQTT 5 connect blocks, and may leave the socket so: a TLS read waiting for
        // the rest of a record would then hold the loop and every message behind it.
        if (const int fd = mosquitto_socket(mosq); fd >= 0)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    } else {
        rc = mosquitto_connect_bind_async(mosq, hostBytes.constData(), port, keepaliveS, nullptr);
    }
    int error = errno;
    const Clock::time_point begun = Clock::now();
    // A broker that takes the connection and never answers is left after one and a half times
    // the keep-alive, as the library does with one that stops answering later.
    const auto noAnswer = std::chrono::milliseconds(keepaliveS * 1500);
    std::optional<Clock::time_point> stopAt;
    bool silent = false;
    bool refused = false;
    while (rc == MOSQ_ERR_SUCCESS) {
        rc = mosquitto_loop(mosq, kLoopWaitMs, 1);
        error = errno;
        if (rc != MOSQ_ERR_SUCCESS)
            break;
        if (!accepted && connectionDead(mosq, error)) {
            // Under TLS the library takes a refused connection for a handshake still under way.
            refused = true;
            break;
        }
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
    if (refused)
        return error ? QString::fromLocal8Bit(std::strerror(error))
                     : QStringLiteral("the connection was refused or lost");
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
