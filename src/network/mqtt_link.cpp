#include "network/mqtt_link.h"

#include "core/console.h"
#include "network/mqtt_reason.h"

#include <QThread>

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <mosquitto.h>
#include <utility>

namespace kestrow {
namespace {

struct LibraryInit {
    LibraryInit() { mosquitto_lib_init(); }
    ~LibraryInit() { mosquitto_lib_cleanup(); }
};

constexpr int kStopWaitMs = 2000;

} // namespace

MqttLink::MqttLink(MqttLinkOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    static LibraryInit init;
    m_noAnswer.setSingleShot(true);
    connect(&m_noAnswer, &QTimer::timeout, this, [this] {
        // A handshake that failed leaves no callback, only the library's error line.
        reportOutage(m_lastLibraryError.isEmpty()
                         ? QStringLiteral("no answer from the broker")
                         : mqttReason(MOSQ_ERR_UNKNOWN, 0, m_lastLibraryError));
    });
}

MqttLink::~MqttLink()
{
    if (m_running)
        stop({}, {});
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

QString MqttLink::target() const
{
    return m_options.host + QLatin1Char(':') + QString::number(m_options.port);
}

bool MqttLink::start()
{
    const QByteArray id = m_options.clientId.toUtf8();
    m_mosq = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, this);
    const auto fail = [](const QString &what, int rc) {
        console::writeLine(QStringLiteral("MQTT not started: ") + what + QStringLiteral(": ") +
                           QString::fromUtf8(mosquitto_strerror(rc)));
        return false;
    };
    if (!m_mosq)
        return fail(QStringLiteral("no client"), MOSQ_ERR_NOMEM);
    // Callbacks run on the library's thread; they only queue a call to the event loop.
    mosquitto_connect_callback_set(m_mosq, [](mosquitto *, void *self, int rc) {
        auto *link = static_cast<MqttLink *>(self);
        QMetaObject::invokeMethod(
            link, [link, rc] { link->onConnect(rc); }, Qt::QueuedConnection);
    });
    mosquitto_disconnect_callback_set(m_mosq, [](mosquitto *, void *self, int rc) {
        const int error = errno; // the socket's error, still this thread's
        auto *link = static_cast<MqttLink *>(self);
        if (rc == 0)
            link->m_closed = true;
        QMetaObject::invokeMethod(
            link, [link, rc, error] { link->onDisconnect(rc, error); }, Qt::QueuedConnection);
    });
    // The TLS library's reasons reach us only as the library's error lines.
    mosquitto_log_callback_set(m_mosq, [](mosquitto *, void *self, int level, const char *text) {
        if (!(level & MOSQ_LOG_ERR) || !text)
            return;
        auto *link = static_cast<MqttLink *>(self);
        QMetaObject::invokeMethod(
            link, [link, line = QString::fromUtf8(text)] { link->m_lastLibraryError = line; },
            Qt::QueuedConnection);
    });
    // A broker that floods us costs a bounded queue: what does not fit is dropped here and
    // counted, and the count reaches the console from the event loop.
    mosquitto_message_callback_set(
        m_mosq, [](mosquitto *, void *self, const mosquitto_message *message) {
            auto *link = static_cast<MqttLink *>(self);
            if (message->payloadlen > kMaxMessageBytes) {
                if (link->m_oversized++ == 0)
                    QMetaObject::invokeMethod(
                        link, [link] { link->reportDropped(); }, Qt::QueuedConnection);
                return;
            }
            if (link->m_waiting.fetch_add(1) >= kMaxWaiting) {
                link->m_waiting.fetch_sub(1);
                if (link->m_overflowed++ == 0)
                    QMetaObject::invokeMethod(
                        link, [link] { link->reportDropped(); }, Qt::QueuedConnection);
                return;
            }
            QByteArray topic(message->topic);
            QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
            QMetaObject::invokeMethod(
                link,
                [link, topic = std::move(topic), payload = std::move(payload)] {
                    link->m_waiting.fetch_sub(1);
                    link->onMessage(topic, payload);
                },
                Qt::QueuedConnection);
        });
    int rc = MOSQ_ERR_SUCCESS;
    if (!m_options.willTopic.empty()) {
        rc = mosquitto_will_set(m_mosq, m_options.willTopic.c_str(),
                                static_cast<int>(m_options.willPayload.size()),
                                m_options.willPayload.data(), 1, true);
        if (rc != MOSQ_ERR_SUCCESS)
            return fail(QStringLiteral("the Will"), rc);
    }
    if (!m_options.username.isEmpty()) {
        const QByteArray user = m_options.username.toUtf8();
        const QByteArray password = m_options.password.toUtf8();
        rc = mosquitto_username_pw_set(m_mosq, user.constData(),
                                       password.isEmpty() ? nullptr : password.constData());
        if (rc != MOSQ_ERR_SUCCESS)
            return fail(QStringLiteral("the user name"), rc);
    }
    if (!m_options.caFile.isEmpty()) {
        const QByteArray ca = m_options.caFile.toLocal8Bit();
        rc = mosquitto_tls_set(m_mosq, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return fail(QStringLiteral("TLS with ") + m_options.caFile, rc);
    }
    mosquitto_reconnect_delay_set(m_mosq, 1, 30, true);
    console::writeLine(QStringLiteral("MQTT connecting to ") + target());
    const QByteArray host = m_options.host.toUtf8();
    // A first attempt that fails at once is retried by the network thread with its back-off.
    mosquitto_connect_async(m_mosq, host.constData(), m_options.port, m_options.keepaliveS);
    rc = mosquitto_loop_start(m_mosq);
    if (rc != MOSQ_ERR_SUCCESS)
        return fail(QStringLiteral("the network thread"), rc);
    m_running = true;
    m_noAnswer.start(std::chrono::seconds(m_options.keepaliveS) * 3 / 2);
    return true;
}

void MqttLink::stop(const std::string &lastTopic, const std::string &lastPayload)
{
    if (!m_running)
        return;
    m_running = false;
    m_noAnswer.stop();
    bool clean = false;
    if (m_connected) {
        if (!lastTopic.empty())
            publish(lastTopic, lastPayload, 1, true);
        // The DISCONNECT goes out after the message; wait, bounded, for the library to close.
        if (mosquitto_disconnect(m_mosq) == MOSQ_ERR_SUCCESS) {
            for (int waited = 0; !m_closed && waited < kStopWaitMs; waited += 10)
                QThread::msleep(10);
            clean = m_closed;
        }
    } else {
        mosquitto_disconnect(m_mosq);
    }
    mosquitto_loop_stop(m_mosq, !clean);
    m_connected = false;
}

bool MqttLink::publish(const std::string &topic, const std::string &payload, int qos, bool retain)
{
    if (!m_mosq)
        return false;
    return mosquitto_publish(m_mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), qos, retain) == MOSQ_ERR_SUCCESS;
}

void MqttLink::subscribe(const std::string &filter)
{
    m_filters.push_back(filter);
    if (m_connected)
        mosquitto_subscribe(m_mosq, nullptr, filter.c_str(), 1);
}

void MqttLink::onMessage(const QByteArray &topic, const QByteArray &payload)
{
    if (m_running)
        emit messageReceived(topic, payload);
}

void MqttLink::reportDropped()
{
    if (const int oversized = m_oversized.exchange(0))
        console::writeLine(QStringLiteral("MQTT: %1 message(s) over %2 bytes dropped")
                               .arg(oversized)
                               .arg(kMaxMessageBytes));
    if (const int overflowed = m_overflowed.exchange(0))
        console::writeLine(QStringLiteral("MQTT: %1 message(s) dropped: more than %2 waiting")
                               .arg(overflowed)
                               .arg(kMaxWaiting));
}

void MqttLink::onConnect(int rc)
{
    if (!m_running)
        return;
    if (rc != 0) {
        reportOutage(QStringLiteral("refused: ") + QString::fromUtf8(mosquitto_connack_string(rc)));
        return;
    }
    m_noAnswer.stop();
    m_lastLibraryError.clear();
    m_connected = true;
    m_everConnected = true;
    m_restartDelayS = 1;
    m_outageReported = false;
    console::writeLine(QStringLiteral("MQTT connected to ") + target());
    for (const std::string &filter : m_filters)
        mosquitto_subscribe(m_mosq, nullptr, filter.c_str(), 1);
    emit connected();
}

void MqttLink::onDisconnect(int rc, int savedErrno)
{
    if (!m_running)
        return;
    const bool wasConnected = std::exchange(m_connected, false);
    if (wasConnected) {
        m_outageReported = false;
        m_noAnswer.start(std::chrono::seconds(m_options.keepaliveS) * 3 / 2);
    }
    reportOutage(mqttReason(rc, savedErrno, m_lastLibraryError));
    if (wasConnected)
        emit disconnected();
    // After these the library's thread ends instead of reconnecting (a TLS handshake that
    // failed, a name that did not resolve); start it again after the same back-off.
    static constexpr int kThreadEnding[] = {
        MOSQ_ERR_TLS,           MOSQ_ERR_EAI,   MOSQ_ERR_PROTOCOL, MOSQ_ERR_AUTH,
        MOSQ_ERR_NOT_SUPPORTED, MOSQ_ERR_PROXY, MOSQ_ERR_UNKNOWN};
    if (std::find(std::begin(kThreadEnding), std::end(kThreadEnding), rc) ==
        std::end(kThreadEnding))
        return;
    QTimer::singleShot(std::chrono::seconds(m_restartDelayS), this, [this] {
        if (!m_running || m_connected)
            return;
        mosquitto_loop_stop(m_mosq, false); // the thread has ended or is about to
        mosquitto_reconnect_async(m_mosq);
        mosquitto_loop_start(m_mosq);
    });
    m_restartDelayS = std::min(m_restartDelayS * 2, 30);
}

void MqttLink::reportOutage(const QString &reason)
{
    if (m_connected || std::exchange(m_outageReported, true))
        return;
    if (m_everConnected)
        console::writeLine(QStringLiteral("MQTT connection lost: ") + reason +
                           QStringLiteral("; retrying"));
    else
        console::writeLine(QStringLiteral("MQTT cannot connect to ") + target() +
                           QStringLiteral(": ") + reason + QStringLiteral("; retrying"));
}

} // namespace kestrow
