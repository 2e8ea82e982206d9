/*
 * Sends the winch's data to the broker over one MqttLink and keeps its retained topics as this
 * display last set them. The setters store a value even while the link is down; a change goes out
 * at once when connected, and publishRetained() sends the stored values on every connection, so
 * they can be set before start(). Telemetry takes a separate path through the pacer. Messages
 * arriving on the display's own topics go through m_guard, and defend() puts the stored payload
 * back.
 */
#include "network/mqtt_publisher.h"

#include "core/clock.h"
#include "core/console.h"
#include "core/state_notifier.h"
#include "network/mqtt_setup.h"

#include <QTimer>

namespace kestrow {

MqttPublisher::MqttPublisher(const MqttConfig &mqtt, const WinchConfig &winch,
                             const QString &password)
    : m_prefix((mqtt.topicPrefix + QLatin1Char('/') + winch.id + QLatin1Char('/')).toStdString())
    , m_pacer(mqtt.telemetryHz, [this](const StatusFrame &frame) {
        // The callback uses m_link, which is still null while the members are initialised, so no
        // frame may be offered before the constructor body has made it.
        m_link->publish(topic("telemetry"), telemetryPayload(frame), 0, false);
    })
{
    m_link = std::make_unique<MqttLink>(leaderLinkOptions(mqtt, winch, password));
    QObject::connect(m_link.get(), &MqttLink::connected, [this] {
        m_guard.reconnected();
        publishRetained();
    });
    QObject::connect(m_link.get(), &MqttLink::messageReceived, m_link.get(),
                     [this](const QByteArray &name, const QByteArray &payload, bool retained) {
                         runGuarded([&] { onOwnTopic(name.toStdString(), payload, retained); });
                     });
}

MqttPublisher::~MqttPublisher() = default;

bool MqttPublisher::start()
{
    return m_link->start();
}

void MqttPublisher::stop()
{
    // A broker discards the Will on a clean disconnect, so without this message the retained state
    // would go on saying online.
    m_link->stop(topic("state"), offlinePayload());
}

void MqttPublisher::statusFrame(const StatusFrame &frame)
{
    // The library would refuse it anyway; not even the newest frame waits for the broker.
    if (m_link->isConnected())
        m_pacer.offer(frame);
    else
        m_pacer.drop();
}

void MqttPublisher::setState(const StateFacts &facts)
{
    if (facts == m_state)
        return;
    m_state = facts;
    if (m_link->isConnected())
        publishOwned("state", statePayload(m_state));
}

void MqttPublisher::setAlarms(std::vector<AlarmFact> active)
{
    std::string payload = alarmsPayload(active);
    // The texts are compared, so a change in any published field counts. m_alarms starts as the
    // empty list, so setting no alarms at first sends nothing.
    if (payload == m_alarms)
        return;
    m_alarms = std::move(payload);
    if (m_link->isConnected())
        publishOwned("alarms", m_alarms);
}

void MqttPublisher::castEnded(const CastSummary &cast)
{
    // QoS 1: the library keeps it for a broker that comes back. Retained, as the start is: a
    // follower that connects later learns this display's latest cast number.
    m_link->publish(topic("casts"), castPayload(cast), 1, true);
}

void MqttPublisher::castStarted(const CastSummary &cast)
{
    // On the same topic as castEnded(): the broker retains one message per topic, so the start
    // stands until the summary replaces it.
    m_link->publish(topic("casts"), castStartPayload(cast), 1, true);
}

void MqttPublisher::setRecentCasts(const std::string &payload)
{
    if (payload == m_recentCasts)
        return;
    m_recentCasts = payload;
    // Sent past publishOwned(), so the guard is not told of this topic; the link's filters do not
    // name it either.
    if (m_link->isConnected())
        m_link->publish(topic("casts/recent"), m_recentCasts, 1, true);
}

void MqttPublisher::auditRow(const AuditRow &row)
{
    m_link->publish(topic("audit"), auditPayload(row), 1, false);
}

void MqttPublisher::setCalibration(const std::vector<double> &para1,
                                   const std::vector<double> &para2)
{
    std::string payload = calibrationPayload(para1, para2);
    if (payload == m_calibration)
        return;
    m_calibration = std::move(payload);
    if (m_link->isConnected())
        publishOwned("calibration", m_calibration);
}

void MqttPublisher::publishRetained()
{
    publishOwned("state", statePayload(m_state));
    publishOwned("alarms", m_alarms);
    // An empty retained payload would delete the broker's copy, so a value not yet known is
    // skipped.
    if (!m_calibration.empty())
        publishOwned("calibration", m_calibration);
    if (!m_recentCasts.empty())
        m_link->publish(topic("casts/recent"), m_recentCasts, 1, true);
}

void MqttPublisher::publishOwned(const char *leaf, const std::string &payload)
{
    if (m_link->publish(topic(leaf), payload, 1, true))
        m_guard.published(topic(leaf), payload);
}

// A retained message of another client's on our topics would stand for the winch until our next
// change; ours goes back at once, at most once a second per topic (two displays given one id
// would otherwise answer each other for ever).
void MqttPublisher::onOwnTopic(const std::string &name, const QByteArray &payload, bool retained)
{
    if (!m_guard.overwritten(name, payload, retained))
        return;
    const std::string leaf = name.substr(m_prefix.size());
    const qint64 now = clock::steadyMs();
    // Defended at 5000 and overwritten at 5300, a topic waits 700 ms; at 6200 the result is
    // negative and it is answered at once. The steady clock keeps this right when the system time
    // is changed.
    const qint64 wait = m_defendedAt.contains(leaf) ? m_defendedAt[leaf] + 1000 - now : 0;
    if (wait > 0) {
        // Further messages during the wait share the pending timer. The link is the timer's
        // context, so the timer dies with it and cannot call into a destroyed publisher.
        if (m_defendPending.insert(leaf).second) {
            QTimer::singleShot(std::chrono::milliseconds(wait), m_link.get(), [this, leaf] {
                m_defendPending.erase(leaf);
                runGuarded([&] { defend(leaf); });
            });
        }
        return;
    }
    defend(leaf);
}

void MqttPublisher::defend(const std::string &leaf)
{
    if (!m_link->isConnected())
        return; // the next connection publishes ours anyway
    const std::string payload = leaf == "state"    ? statePayload(m_state)
                                : leaf == "alarms" ? m_alarms
                                                   : m_calibration;
    if (payload.empty())
        return;
    // Set by defences alone: an ordinary change does not delay the next one.
    m_defendedAt[leaf] = clock::steadyMs();
    publishOwned(leaf.c_str(), payload);
    console::writeLine(QStringLiteral("MQTT: ") + QString::fromStdString(topic(leaf.c_str())) +
                       QStringLiteral(" was overwritten by another client; published again"));
}

} // namespace kestrow
