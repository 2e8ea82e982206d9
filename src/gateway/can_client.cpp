#include "gateway/can_client.h"

#include "core/clock.h"
#include "core/config.h"
#include "core/console.h"
#include "core/ipv4.h"
#include "core/registry.h"
#include "gateway/json_line.h"

#include <QEvent>
#include <QFile>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>
#include <utility>

#include <sys/socket.h>

namespace kestrow {
namespace {

// Error texts can quote the gateway's bytes; keep console lines readable.
constexpr std::size_t kMaxErrorText = 200;
constexpr qint64 kMaxProbeBytes = 64 * 1024;

void writeParseError(std::string_view text)
{
    if (text.size() > kMaxErrorText)
        text = text.substr(0, kMaxErrorText);
    console::writeLine(QStringLiteral("JSON parsing error: ") +
                       QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace

CanClient::CanClient(MessageChannel &channel, Options options, QObject *parent)
    : QObject(parent)
    , m_channel(channel)
    , m_options(std::move(options))
    , m_retryTimer(new QTimer(this))
{
    m_retryTimer->setSingleShot(true);
    QObject::connect(m_retryTimer, &QTimer::timeout, this, &CanClient::attempt);
    // Reading paused for a full backlog goes on once the subscribers have caught up; queued, so
    // that the screen gets its turn between bursts. Nothing is posted while reading runs.
    QObject::connect(&m_channel, &MessageChannel::drained, this, [this] {
        if (std::exchange(m_readPaused, false))
            QMetaObject::invokeMethod(this, &CanClient::onReadyRead, Qt::QueuedConnection);
    });
    m_sink.onLine = [this](std::string_view line) { handleLine(line); };
    m_sink.onOverlong = [](std::size_t) {
        writeParseError("line longer than " + std::to_string(LineFramer::kMaxLineBytes) +
                        " bytes dropped");
    };
}

CanClient::~CanClient()
{
    // The sockets die with this object's children; none may call back into a dying client.
    if (m_socket)
        m_socket->disconnect(this);
    if (m_connecting)
        m_connecting->disconnect(this);
}

void CanClient::connect(const QString &host, std::function<bool()> onFail, bool probeBoard)
{
    m_host = host;
    m_probeBoard = probeBoard;
    m_onFail = std::move(onFail);
    // The probe is the loop's first wait: subscribers made right after this call are in place
    // before any connection can exist.
    QTimer::singleShot(0, this, &CanClient::attempt);
}

bool CanClient::isRaspberryPi() const
{
    QFile file(m_options.probePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.read(kMaxProbeBytes);
    if (!file.atEnd())
        return false; // not a small text file: not a board model
    const std::string_view view(text.constData(), static_cast<std::size_t>(text.size()));
    return findInvalidUtf8(view) == std::string_view::npos &&
           view.find(kBoardMarker) != std::string_view::npos;
}

void CanClient::attempt()
{
    if (m_disposed || m_socket || m_connecting)
        return;
    // A host the technician configured is used as it is; only the default follows the board.
    if (m_probeBoard && isRaspberryPi())
        m_host = QStringLiteral("127.0.0.1"); // once chosen, loopback stays
    const QString target = m_host + QLatin1Char(':') + QString::number(m_options.port);
    console::writeLine(QStringLiteral("connecting to ") + target);

    const std::optional<quint32> ipv4 = parseIpv4(m_host); // the configuration's own rule
    if (!ipv4) {
        onAttemptFailed(QStringLiteral("not an IPv4 address: ") + m_host);
        return;
    }
    const QHostAddress address(*ipv4);
    auto *socket = new QTcpSocket(this);
    m_connecting = socket;
    QObject::connect(socket, &QTcpSocket::connected, this, &CanClient::onConnected);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
        if (socket == m_connecting)
            onAttemptFailed(socket->errorString());
    });
    socket->connectToHost(address, m_options.port);
}

void CanClient::onAttemptFailed(const QString &error)
{
    if (QTcpSocket *socket = m_connecting) {
        m_connecting = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    console::writeLine(QStringLiteral("Connection failed: ") + error);
    if (m_onFail) {
        try {
            m_onFail();
        } catch (const std::exception &failure) {
            console::reportUnhandled(QString::fromUtf8(failure.what()));
        }
    }
    console::writeLine(QStringLiteral("Retrying in 3 seconds..."));
    if (!m_disposed)
        m_retryTimer->start(m_options.retryDelayMs);
}

void CanClient::onConnected()
{
    QTcpSocket *socket = m_connecting;
    if (!socket)
        return;
    m_connecting = nullptr;
    socket->disconnect(this);
    m_socket = socket;
    m_ended = false;
    m_pendingSocketError = 0;
    socket->setReadBufferSize(kSocketBuffer);
    // Qt reads a reset as an orderly end of stream; look at the kernel's pending error just
    // before each read Qt makes.
    for (QSocketNotifier *notifier : socket->findChildren<QSocketNotifier *>()) {
        if (notifier->type() == QSocketNotifier::Read)
            notifier->installEventFilter(this);
    }
    console::writeLine(QStringLiteral("Connected to ") + m_host + QLatin1Char(':') +
                       QString::number(m_options.port));
    QObject::connect(socket, &QIODevice::readyRead, this, &CanClient::onReadyRead);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, this, &CanClient::onSocketError);
    QObject::connect(socket, &QAbstractSocket::disconnected, this, &CanClient::handleEnd);
    emit linkUp();
    if (socket->bytesAvailable() > 0)
        onReadyRead();
}

bool CanClient::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::SockAct && m_socket && m_pendingSocketError == 0) {
        const auto *notifier = static_cast<QSocketNotifier *>(watched);
        int error = 0;
        socklen_t length = sizeof error;
        // Reading SO_ERROR clears it; the read that follows then sees a plain end of stream.
        if (::getsockopt(static_cast<int>(notifier->socket()), SOL_SOCKET, SO_ERROR, &error,
                         &length) == 0)
            m_pendingSocketError = error;
    }
    return QObject::eventFilter(watched, event);
}

void CanClient::onReadyRead()
{
    readAvailable(false);
}

void CanClient::readAvailable(bool toTheEnd)
{
    while (m_socket && m_socket->bytesAvailable() > 0) {
        if (!toTheEnd && m_channel.pendingCount() >= kMaxBacklog) {
            m_readPaused = true;
            return; // the socket's buffer fills, Qt stops reading and TCP holds the gateway
        }
        handleData(m_socket->read(kReadChunk));
    }
    // Qt turns reading from the kernel back on only when a read finds its buffer empty; a read
    // that took the buffer's last byte exactly would leave it off for good.
    if (m_socket) {
        if (const QByteArray rest = m_socket->readAll(); !rest.isEmpty())
            handleData(rest);
    }
}

void CanClient::onSocketError()
{
    if (!m_socket || m_ended)
        return;
    QString reason = m_socket->errorString();
    // Qt reports an orderly close by the peer as an error too; that one is only an end, unless
    // the kernel held an error for the connection (a reset, a time-out).
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        if (m_pendingSocketError == 0)
            return;
        reason = QString::fromLocal8Bit(std::strerror(m_pendingSocketError));
    }
    readAvailable(true); // what arrived before the error still counts
    m_pendingSocketError = 0;
    console::writeLine(QStringLiteral("Connection error: ") + reason);
    _handleDisconnection();
    // The stream ends after an error; its end handler runs once this handler has returned.
    QTimer::singleShot(0, this, &CanClient::handleEnd);
}

void CanClient::handleData(const QByteArray &chunk)
{
    const clock::HeldTime held; // the lines of one read arrived together
    m_framer.feed(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())),
                  m_sink);
}

void CanClient::handleEnd()
{
    if (m_ended)
        return;
    m_ended = true;
    readAvailable(true); // whatever the socket still holds comes before the end
    m_framer.finish(m_sink);
    if (const int error = std::exchange(m_pendingSocketError, 0); error != 0) {
        // An end that Qt gave without an error signal may still have been a reset.
        console::writeLine(QStringLiteral("Connection error: ") +
                           QString::fromLocal8Bit(std::strerror(error)));
    }
    console::writeLine(QStringLiteral("Connection closed by server"));
    _handleDisconnection();
    if (m_disposed)
        return;
    // The gateway may restart or a cable may be replugged: try again like after a failed attempt.
    console::writeLine(QStringLiteral("Retrying in 3 seconds..."));
    m_retryTimer->start(m_options.retryDelayMs);
}

void CanClient::handleLine(std::string_view line)
{
    if (m_lineObserver)
        m_lineObserver(line);
    Message message;
    if (!decodeJsonLine(line, message, m_error)) {
        writeParseError(m_error);
        return;
    }
    try {
        m_channel.add(std::move(message));
    } catch (const std::exception &error) {
        writeParseError(error.what());
    }
}

void CanClient::_handleDisconnection()
{
    QTcpSocket *socket = m_socket;
    if (!socket)
        return;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->disconnectFromHost();
    socket->abort();
    socket->deleteLater();
    emit linkDown();
}

void CanClient::dispose()
{
    m_disposed = true;
    m_retryTimer->stop();
    if (QTcpSocket *socket = m_connecting) {
        m_connecting = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    // Close only the sending side: lines still arriving meet the closed channel.
    if (m_socket && m_socket->socketDescriptor() != -1)
        ::shutdown(static_cast<int>(m_socket->socketDescriptor()), SHUT_WR);
    m_channel.close();
}

namespace {

std::unique_ptr<CanClient> makeConfiguredClient(ProviderRef &ref)
{
    const Config &config = ref.read(configProvider);
    CanClient::Options options;
    options.port = config.gateway.port;
    return makeCanClient(ref, std::move(options), config.gateway.host);
}

} // namespace

const ValueProvider<CanClient> canClientProvider{"canClientProvider", makeConfiguredClient};

std::unique_ptr<CanClient> makeCanClient(ProviderRef &ref, CanClient::Options options,
                                         const QString &host)
{
    auto *channel = new MessageChannel;
    auto client = std::make_unique<CanClient>(*channel, std::move(options));
    channel->setParent(client.get()); // the client owns its channel
    if (host.isEmpty())
        client->connect(QString::fromLatin1(kGatewayLanAddress), [] { return true; });
    else
        client->connect(
            host, [] { return true; }, false);
    ref.onDispose([raw = client.get()] { raw->dispose(); });
    return client;
}

} // namespace kestrow
