#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <string>

struct mosquitto;

namespace kestrow {

struct MqttLinkOptions {
    QString host;
    quint16 port = 1883;
    int keepaliveS = 10;
    QString clientId;
    QString username;
    QString password; ///< never written anywhere
    QString caFile;   ///< TLS to the broker when set
    std::string willTopic;
    std::string willPayload;
};

/// One connection to an MQTT broker through libmosquitto. The library's own thread does the
/// network and reconnects with its back-off (1 s growing to 30 s); its callbacks only hand over
/// to the event loop, where the connection's state lives. Publishing never waits.
class MqttLink : public QObject {
    Q_OBJECT
public:
    explicit MqttLink(MqttLinkOptions options, QObject *parent = nullptr);
    ~MqttLink() override;

    /// Sets the Will, starts the network thread and the first connect; false (with a console
    /// line) when the library refused the set-up.
    bool start();
    /// Publishes lastPayload on lastTopic (retained, QoS 1) when connected, disconnects and stops
    /// the thread, waiting at most two seconds for the broker.
    void stop(const std::string &lastTopic, const std::string &lastPayload);

    bool isConnected() const { return m_connected; }
    /// Hands one message to the library; false when it was not taken.
    bool publish(const std::string &topic, const std::string &payload, int qos, bool retain);

    QString target() const;

signals:
    /// A CONNACK accepted the connection (again).
    void connected();

private:
    void onConnect(int rc);
    void onDisconnect(int rc);
    void reportOutage(const QString &reason);

    MqttLinkOptions m_options;
    mosquitto *m_mosq = nullptr;
    QTimer m_noAnswer; // names an outage in which the library reports no reason
    bool m_connected = false;
    bool m_everConnected = false;
    bool m_outageReported = false;
    bool m_running = false;
    int m_restartDelayS = 1;          // before the network thread is started again after it ended
    std::atomic_bool m_closed{false}; // set on the library's thread at a clean disconnect
};

} // namespace kestrow
