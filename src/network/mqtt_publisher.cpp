#include "network/mqtt_publisher.h"

#include <QCoreApplication>

namespace kestrow {

MqttPublisher::MqttPublisher(const MqttConfig &mqtt, const WinchConfig &winch,
                             const QString &password)
    : m_prefix((mqtt.topicPrefix + QLatin1Char('/') + winch.id + QLatin1Char('/')).toStdString())
    , m_pacer(mqtt.telemetryHz, [this](const StatusFrame &frame) {
        m_link->publish(topic("telemetry"), telemetryPayload(frame), 0, false);
    })
{
    MqttLinkOptions options;
    options.host = mqtt.host;
    options.port = mqtt.port;
    options.keepaliveS = mqtt.keepaliveS;
    options.clientId =
        QStringLiteral("kestrow-%1-%2").arg(winch.id).arg(QCoreApplication::applicationPid());
    options.username = mqtt.username;
    options.password = password;
    options.caFile = mqtt.caFile;
    options.willTopic = topic("state");
    options.willPayload = offlinePayload();
    m_link = std::make_unique<MqttLink>(std::move(options));
    QObject::connect(m_link.get(), &MqttLink::connected, [this] { publishRetained(); });
}

MqttPublisher::~MqttPublisher() = default;

bool MqttPublisher::start()
{
    return m_link->start();
}

void MqttPublisher::stop()
{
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
        m_link->publish(topic("state"), statePayload(m_state), 1, true);
}

void MqttPublisher::setAlarms(std::vector<AlarmFact> active)
{
    std::string payload = alarmsPayload(active);
    if (payload == m_alarms)
        return;
    m_alarms = std::move(payload);
    if (m_link->isConnected())
        m_link->publish(topic("alarms"), m_alarms, 1, true);
}

void MqttPublisher::castEnded(const CastSummary &cast)
{
    // QoS 1: the library keeps it for a broker that comes back.
    m_link->publish(topic("casts"), castPayload(cast), 1, false);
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
        m_link->publish(topic("calibration"), m_calibration, 1, true);
}

void MqttPublisher::publishRetained()
{
    m_link->publish(topic("state"), statePayload(m_state), 1, true);
    m_link->publish(topic("alarms"), m_alarms, 1, true);
    if (!m_calibration.empty())
        m_link->publish(topic("calibration"), m_calibration, 1, true);
}

} // namespace kestrow
