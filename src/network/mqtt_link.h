#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <string>
#include <vector>

struct mosquitto;

namespace kestrow {

struct MqttLinkOptions {
    QString host;
    quint16 port = 1883;
    int keepaliveS = 10;
    QString clientId; ///< empty: the library makes a random one
    QString username;
    QString password;      ///< never written anywhere
    QString caFile;        ///< TLS to the broker when set
    std::string willTopic; ///< empty: no Will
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

    /// Asks for this topic filter (QoS 1) at every connection from now on.
    void subscribe(const std::string &filter);

    /// Largest message handed over; a larger one is dropped with a console line.
    static constexpr int kMaxMessageBytes = 64 * 1024;
    /// Messages that may wait for the event loop; the library's thread drops what comes beyond.
    static constexpr int kMaxWaiting = 512;

signals:
    /// A CONNACK accepted the connection (again).
    void connected();
    /// A connection that stood has gone.
    void disconnected();
    /// A message arrived on a subscribed topic; delivered on the event loop.
    void messageReceived(const QByteArray &topic, const QByteArray &payload);

private:
    void onConnect(int rc);
    void onDisconnect(int rc, int savedErrno);
    void reportOutage(const QString &reason);
    void onMessage(const QByteArray &topic, const QByteArray &payload);
    void reportDropped();

    MqttLinkOptions m_options;
    mosquitto *m_mosq = nullptr;
    QTimer m_noAnswer;          // names an outage in which the library reports no reason
    QString m_lastLibraryError; // the library's newest error line (a TLS failure's only trace)
    bool m_connected = false;
    bool m_everConnected = false;
    bool m_outageReported = false;
    bool m_running = false;
    int m_restartDelayS = 1;          // before the network thread is started again after it ended
    std::atomic_bool m_closed{false}; // set on the library's thread at a clean disconnect
    std::vector<std::string> m_filters;
    std::atomic_int m_waiting{0};   // messages queued for the event loop, not yet handled
    std::atomic_int m_oversized{0}; // dropped on the library's thread, counted for the console
    std::atomic_int m_overflowed{0};
};

} // namespace kestrow
