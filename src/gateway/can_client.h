#pragma once

#include "core/constants.h"
#include "core/registry.h"
#include "gateway/line_framer.h"
#include "gateway/message_channel.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include <QTcpSocket>

class QTimer;

namespace kestrow {

class ProviderRef;

/// What tests and tools inject into a CanClient; the defaults are the gateway's.
struct CanClientOptions {
    quint16 port = kGatewayPort;
    QString probePath = QString::fromLatin1(kBoardProbePath);
    int retryDelayMs = kRetryDelayMs;
};

/// The display's one connection to the CAN gateway: picks the host, connects with a retry
/// until a connection stands, frames the stream into lines, decodes each into a JSON object and
/// adds it to the message channel. An ended connection is retried after the same delay as a
/// failed attempt, for ever, until dispose().
///
/// Reading pauses while more than kMaxBacklog decoded messages wait for delivery, so a gateway
/// that sends faster than the display decodes is held back by TCP instead of filling memory.
class CanClient : public QObject {
    Q_OBJECT
public:
    using Options = CanClientOptions;

    /// Decoded messages that may wait in the channel before reading pauses.
    static constexpr qsizetype kMaxBacklog = 256;
    /// Bytes taken from the socket per read; bounds how far one read overshoots the backlog.
    static constexpr qint64 kReadChunk = 4 * 1024;
    /// The socket's own buffer: once full, the kernel's window closes and the gateway waits.
    static constexpr qint64 kSocketBuffer = 16 * 1024;

    explicit CanClient(MessageChannel &channel, Options options = {}, QObject *parent = nullptr);
    ~CanClient() override;

    /// Starts the connect loop and returns at once; the board probe runs on a later turn.
    /// onFail runs after each failed attempt (its result is ignored). A host the technician
    /// configured (probeBoard false) is used as it is, on a Raspberry Pi too.
    void connect(const QString &host, std::function<bool()> onFail, bool probeBoard = true);

    /// True when the probe file reads whole as UTF-8 and contains the board marker.
    bool isRaspberryPi() const;

    MessageChannel &messages() { return m_channel; }

    /// Half-closes a held connection (reading goes on), stops the connect loop and any retry
    /// to come, and closes the message channel.
    void dispose();

    /// The data handler: frames a chunk as read from the socket and publishes its lines.
    void handleData(const QByteArray &chunk);
    /// End of stream: publishes a non-empty unterminated tail as the last line, writes
    /// "Connection closed by server", drops the connection and schedules the next attempt.
    void handleEnd();

    /// Sees each complete line exactly as received, before it is decoded (the raw stream log).
    void setLineObserver(std::function<void(std::string_view line)> observer)
    {
        m_lineObserver = std::move(observer);
    }

    /// The host the next attempt goes to (or the last one went to).
    const QString &host() const { return m_host; }
    bool isConnected() const { return m_socket != nullptr; }

signals:
    /// A connection stands ("Connected to" has been written).
    void linkUp();
    /// The held connection has been dropped.
    void linkDown();

private:
    void attempt();
    void onConnected();
    void onAttemptFailed(const QString &error);
    void onSocketError();
    void onReadyRead();
    void readAvailable(bool toTheEnd);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void handleLine(std::string_view line);
    void _handleDisconnection();

    MessageChannel &m_channel;
    Options m_options;
    QString m_host;
    std::function<bool()> m_onFail;
    bool m_probeBoard = true;
    QPointer<QTcpSocket> m_socket;     // the held connection
    QPointer<QTcpSocket> m_connecting; // the attempt in progress
    QTimer *m_retryTimer = nullptr;
    LineFramer m_framer;
    LineFramer::Sink m_sink;
    std::string m_error;
    int m_pendingSocketError = 0; // an errno the kernel held for the connection, e.g. a reset
    std::function<void(std::string_view)> m_lineObserver;
    bool m_ended = false;
    bool m_readPaused = false; // a full backlog stopped reading; its draining resumes it
    bool m_disposed = false;
};

/// The creation rule of canClientProvider with injectable options: makes the channel and the
/// client (which owns the channel), starts connect(host, ...) and registers dispose() on the
/// entry's handle. An empty host: kGatewayLanAddress, or loopback on a Raspberry Pi.
std::unique_ptr<CanClient> makeCanClient(ProviderRef &ref, CanClient::Options options = {},
                                         const QString &host = {});

/// The gateway client of the registry, on the host and port of configProvider; it connects when
/// first read.
extern const ValueProvider<CanClient> canClientProvider;

} // namespace kestrow
