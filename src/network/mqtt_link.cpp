/*
 * Runs one MQTT broker connection for the event loop while a detached thread does the network
 * work. start() configures a library handle and launches the thread, which queues onConnect(),
 * onFailure(), drain() and reportDropped() back onto the loop, so the link's own fields need no
 * lock. What both sides touch lives in Shared, behind its mutex or as an atomic. stop() cuts the
 * thread off from the link before waiting for it, so a thread that ends late can no longer reach
 * the link.
 */
#include "network/mqtt_link.h"

#include "core/console.h"
#include "core/ini_text.h"
#include "network/mqtt_link_shared.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mosquitto.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace kestrow {
namespace {

// Never cleaned up: a network thread left in a name lookup at exit may still use the library.
void initLibrary()
{
    // A function-local static is initialised once, even when several threads arrive together.
    static const bool done = (mosquitto_lib_init(), true);
    (void)done;
}

QString notStarted(const QString &what, const QString &why)
{
    return QStringLiteral("MQTT not started: ") + what + QStringLiteral(": ") + why;
}

QString libraryError(int rc)
{
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// Everything the library checks in what the configuration gave, on a handle not yet connected:
// one rule for the display and for `kestrow --config`.
QString configure(mosquitto *mosq, const MqttLinkOptions &options)
{
    int rc = mosquitto_threaded_set(mosq, true); // the event loop publishes while our thread loops
    // MQTT 5 is chosen only with a packet limit, because attempt() announces that limit as a
    // connect property, which older protocol versions lack.
    if (rc == MOSQ_ERR_SUCCESS && options.maxPacketBytes > 0)
        rc = mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    if (rc != MOSQ_ERR_SUCCESS)
        return notStarted(QStringLiteral("the client"), libraryError(rc));
    if (!options.willTopic.empty()) {
        // QoS 1 and retained, like the last message in stop(), so a later subscriber also learns
        // of an unexpected end. The library takes a Will only before connecting.
        rc = mosquitto_will_set(mosq, options.willTopic.c_str(),
                                static_cast<int>(options.willPayload.size()),
                                options.willPayload.data(), 1, true);
        if (rc != MOSQ_ERR_SUCCESS)
            return notStarted(QStringLiteral("the topic ") +
                                  printable(QString::fromStdString(options.willTopic)),
                              libraryError(rc));
    }
    if (!options.username.isEmpty()) {
        const QByteArray user = options.username.toUtf8();
        const QByteArray password = options.password.toUtf8();
        // An empty password goes in as null, so the login carries a user name alone.
        rc = mosquitto_username_pw_set(mosq, user.constData(),
                                       password.isEmpty() ? nullptr : password.constData());
        if (rc != MOSQ_ERR_SUCCESS)
            return notStarted(QStringLiteral("the user name"), libraryError(rc));
    }
    if (!options.caFile.isEmpty()) {
        const QByteArray ca = QFile::encodeName(options.caFile);
        // Opened and closed again just to get the system's own reason, such as a missing file or
        // denied permission, into the console line.
        const int fd = ::open(ca.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return notStarted(QStringLiteral("CA file ") + options.caFile,
                              QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        rc = mosquitto_tls_set(mosq, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return notStarted(QStringLiteral("TLS with ") + options.caFile, libraryError(rc));
    }
    // Checked here because subscribing happens later, in onConnect(), where the library's result
    // is not looked at.
    for (const std::string &filter : options.filters) {
        rc = mosquitto_sub_topic_check2(filter.data(), filter.size());
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_validate_utf8(filter.data(), static_cast<int>(filter.size()));
        if (rc != MOSQ_ERR_SUCCESS)
            return notStarted(QStringLiteral("the subscription ") +
                                  printable(QString::fromStdString(filter)),
                              libraryError(rc));
    }
    return {};
}

} // namespace

MqttLink::MqttLink(MqttLinkOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    initLibrary();
}

MqttLink::~MqttLink()
{
    // Empty arguments mean no last message is published; the thread is still told to end and the
    // link detached from it.
    if (m_running)
        stop({}, {});
}

QString MqttLink::target() const
{
    return m_options.host + QLatin1Char(':') + QString::number(m_options.port);
}

int MqttLink::waitingToSend() const
{
    return m_shared ? m_shared->outgoing.load() : 0;
}

QString MqttLink::refusal(const MqttLinkOptions &options)
{
    initLibrary();
    const QByteArray id = options.clientId.toUtf8();
    mosquitto *mosq = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, nullptr);
    if (!mosq)
        return notStarted(QStringLiteral("the client"),
                          QString::fromLocal8Bit(std::strerror(errno)));
    // The handle is never connected, so a configuration can be tried without a broker or a thread.
    QString why = configure(mosq, options);
    mosquitto_destroy(mosq);
    return why;
}

bool MqttLink::start()
{
    auto shared = std::make_shared<Shared>(m_options);
    const QByteArray id = m_options.clientId.toUtf8();
    // The callbacks get the raw Shared pointer as their object. It stays valid because ~Shared()
    // destroys the handle, which also covers the early returns below.
    shared->mosq = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, shared.get());
    QString why = shared->mosq ? configure(shared->mosq, m_options)
                               : notStarted(QStringLiteral("the client"),
                                            QString::fromLocal8Bit(std::strerror(errno)));
    if (!why.isEmpty()) {
        console::writeLine(why);
        return false;
    }
    shared->installCallbacks();
    // No lock is needed yet: the thread that reads owner has not been started.
    shared->owner = this;
    console::writeLine(QStringLiteral("MQTT connecting to ") + target());
    try {
        // The lambda's copy of the pointer keeps Shared alive for as long as run() lasts, whatever
        // becomes of the link.
        std::thread([shared] { shared->run(); }).detach();
    } catch (const std::system_error &error) {
        console::writeLine(
            notStarted(QStringLiteral("the network thread"), QString::fromLocal8Bit(error.what())));
        return false;
    }
    // The thread may already be posting, but those calls are queued on the event loop and find
    // m_running set when they run.
    m_shared = std::move(shared);
    m_running = true;
    return true;
}

void MqttLink::stop(const std::string &lastTopic, const std::string &lastPayload)
{
    if (!m_running)
        return;
    // Cleared first, so calls already queued by the thread return without emitting anything.
    m_running = false;
    // Being QoS 1 and retained, this message passes the congestion check in publish().
    if (m_connected && !lastTopic.empty())
        publish(lastTopic, lastPayload, 1, true);
    mosquitto_disconnect(m_shared->mosq); // after the last message; nothing when not connected
    // post() takes the same mutex, so once owner is null no further call can be queued. The thread
    // allows 2 s for the last message and looks every 500 ms, hence the slightly longer wait of 3
    // s.
    std::unique_lock lock(m_shared->mutex);
    m_shared->stopRequested = true;
    m_shared->owner = nullptr;
    m_shared->wake.notify_all();
    // A thread stuck in a name lookup is left to finish alone; it holds what it uses.
    m_shared->wake.wait_for(lock, std::chrono::seconds(3), [this] { return m_shared->finished; });
    m_connected = false;
}

bool MqttLink::publish(const std::string &topic, const std::string &payload, int qos, bool retain)
{
    if (!m_shared)
        return false;
    // Only unretained QoS 0 messages count as telemetry and may be dropped here; others go to the
    // library however many wait.
    if (qos == 0 && !retain) {
        const int waiting = m_shared->outgoing.load();
        // Once congested, telemetry waits until nearly all has gone: one line per congestion,
        // not one per kernel buffer that frees a little.
        if (waiting >= kMaxOutgoing || (m_congested && waiting > kMaxOutgoing / 10)) {
            if (!std::exchange(m_congested, true))
                reportOutgoing(true);
            ++m_droppedOutgoing;
            return false;
        }
        if (m_congested)
            reportOutgoing(false);
    }
    const int rc = mosquitto_publish(m_shared->mosq, nullptr, topic.c_str(),
                                     static_cast<int>(payload.size()), payload.data(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS)
        return false;
    // The publish callback counts this down, and an accepted connection sets it to zero.
    ++m_shared->outgoing;
    return true;
}

void MqttLink::subscribe(const std::string &filter)
{
    // Kept in the options so that onConnect() asks again after each reconnect; the call below
    // serves a connection that already stands.
    m_options.filters.push_back(filter);
    if (m_connected)
        mosquitto_subscribe(m_shared->mosq, nullptr, filter.c_str(), 1);
}

void MqttLink::drain()
{
    std::deque<Shared::Message> batch;
    {
        // The swap keeps the lock short, so slots run without holding up the network thread.
        // Clearing drainPosted under the same lock makes the next arrival post a new drain, so no
        // message is left behind.
        const std::lock_guard lock(m_shared->mutex);
        batch.swap(m_shared->inbox);
        m_shared->drainPosted = false;
    }
    for (const Shared::Message &message : batch) {
        // A slot may have called stop(); the rest of the batch is then discarded.
        if (!m_running)
            return;
        emit messageReceived(message.topic, message.payload, message.retained);
    }
}

void MqttLink::reportDropped()
{
    int oversized = 0;
    int overflowed = 0;
    {
        // received() posts a report only when a counter leaves zero. Three oversized messages
        // before this runs give one line saying 3, and zeroing the counter lets the next one
        // report again.
        const std::lock_guard lock(m_shared->mutex);
        oversized = std::exchange(m_shared->oversized, 0);
        overflowed = std::exchange(m_shared->overflowed, 0);
    }
    if (oversized)
        console::writeLine(QStringLiteral("MQTT: %1 message(s) over %2 bytes dropped")
                               .arg(oversized)
                               .arg(kMaxMessageBytes));
    if (overflowed)
        console::writeLine(QStringLiteral("MQTT: %1 message(s) dropped: more than %2 waiting")
                               .arg(overflowed)
                               .arg(kMaxWaiting));
}

void MqttLink::reportOutgoing(bool congested)
{
    m_congested = congested;
    if (congested) {
        console::writeLine(QStringLiteral("MQTT: %1 does not take messages; telemetry is dropped "
                                          "while more than %2 wait")
                               .arg(target())
                               .arg(kMaxOutgoing));
    } else {
        console::writeLine(QStringLiteral("MQTT: %1 takes messages again; %2 telemetry "
                                          "message(s) dropped")
                               .arg(target())
                               .arg(std::exchange(m_droppedOutgoing, 0)));
    }
}

void MqttLink::onConnect(int rc)
{
    if (!m_running || rc != 0)
        return;
    m_connected = true;
    m_everConnected = true;
    m_outageReported = false;
    console::writeLine(QStringLiteral("MQTT connected to ") + target());
    // Each connection starts a clean session, so the broker has forgotten the earlier
    // subscriptions.
    for (const std::string &filter : m_options.filters)
        mosquitto_subscribe(m_shared->mosq, nullptr, filter.c_str(), 1);
    // The connect callback has already zeroed the outgoing count, so the congestion is over.
    if (m_congested)
        reportOutgoing(false);
    emit connected();
}

void MqttLink::onFailure(const QString &reason)
{
    if (!m_running)
        return;
    // The thread calls this after every ended attempt, but an outage gets one line. A lost
    // connection followed by three failed retries gives one line, one disconnected() and four
    // attemptFailed().
    const bool wasConnected = std::exchange(m_connected, false);
    if (wasConnected)
        m_outageReported = false;
    if (!std::exchange(m_outageReported, true)) {
        if (m_everConnected)
            console::writeLine(QStringLiteral("MQTT connection lost: ") + reason +
                               QStringLiteral("; retrying"));
        else
            console::writeLine(QStringLiteral("MQTT cannot connect to ") + target() +
                               QStringLiteral(": ") + reason + QStringLiteral("; retrying"));
    }
    if (wasConnected)
        emit disconnected();
    emit attemptFailed(reason);
}

} // namespace kestrow
