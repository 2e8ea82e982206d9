#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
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
    /// Topic filters asked for (QoS 1) at every connection.
    std::vector<std::string> filters;
    /// MQTT 5, asking the broker for no packet larger than this at every connection; 0: MQTT 3.1.1.
    int maxPacketBytes = 0;
    /// The back-off's ceiling in seconds (the waits are 1, 4, 9, … seconds up to it).
    int maxRetryDelayS = 30;
};

/// One connection to an MQTT broker through libmosquitto. A network thread of its own runs the
/// library's loop and connects again after every failure, whatever it was (name lookup, TCP, TLS,
/// a refusal, a broker that never answers, no memory), with the back-off 1, 4, 9, 16, 25, then
/// 30 s; it hands everything over to the event loop, where the connection's state lives.
/// Publishing never waits.
class MqttLink : public QObject {
    Q_OBJECT
public:
    explicit MqttLink(MqttLinkOptions options, QObject *parent = nullptr);
    ~MqttLink() override;

    /// Why the library refuses these options ("MQTT not started: …"), or an empty text. Nothing
    /// is connected; `kestrow --config` shows the same line the display would.
    static QString refusal(const MqttLinkOptions &options);

    /// Sets the options up and starts the network thread; false (with the console line of
    /// refusal()) when the library refused them.
    bool start();
    /// Publishes lastPayload on lastTopic (retained, QoS 1) when connected, disconnects and stops
    /// the thread, waiting at most two seconds for the broker.
    void stop(const std::string &lastTopic, const std::string &lastPayload);

    bool isConnected() const { return m_connected; }
    /// Hands one message to the library; false when it was not taken. A QoS 0 message that is not
    /// retained (telemetry) is dropped while more than kMaxOutgoing messages wait to be sent.
    bool publish(const std::string &topic, const std::string &payload, int qos, bool retain);

    QString target() const;
    /// Messages handed to the library and not yet written (QoS 0) or acknowledged (QoS 1).
    int waitingToSend() const;

    /// Asks for this topic filter (QoS 1) at every connection from now on.
    void subscribe(const std::string &filter);

    /// Largest message handed over; a larger one is dropped with a console line.
    static constexpr int kMaxMessageBytes = 64 * 1024;
    /// Largest packet a follower takes: a message of kMaxMessageBytes with its topic.
    static constexpr int kMaxPacketBytes = kMaxMessageBytes + 1024;
    /// Messages that may wait for the event loop; beyond it the oldest telemetry goes first.
    static constexpr int kMaxWaiting = 512;
    /// Messages that may wait for a broker that does not read before telemetry is dropped.
    static constexpr int kMaxOutgoing = 300;

    struct Shared; // what the network thread and the event loop share

signals:
    /// A CONNACK accepted the connection (again).
    void connected();
    /// A connection that stood has gone.
    void disconnected();
    /// An attempt failed, or a connection ended; the link tries again after its back-off.
    void attemptFailed(const QString &reason);
    /// A message arrived on a subscribed topic; delivered on the event loop. retained: the broker
    /// sent it from its store because of a subscription, not as it was published.
    void messageReceived(const QByteArray &topic, const QByteArray &payload, bool retained);

private:
    friend struct Shared;
    void onConnect(int rc);
    void onFailure(const QString &reason);
    void drain();
    void reportDropped();
    void reportOutgoing(bool congested);

    MqttLinkOptions m_options;
    std::shared_ptr<Shared> m_shared;
    bool m_connected = false;
    bool m_everConnected = false;
    bool m_outageReported = false;
    bool m_running = false;
    bool m_congested = false;  // telemetry is being dropped for a broker that does not read
    int m_droppedOutgoing = 0; // telemetry dropped in this congestion
};

} // namespace kestrow
