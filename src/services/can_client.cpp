/*
 * Keeps a TCP connection to the gateway and turns its byte stream into messages on a channel. An
 * attempt puts its socket in m_connecting; success moves it to m_socket, and failure drops it and
 * starts the retry timer. Bytes then pass through the framer, which calls handleLine() for
 * complete lines, and decoded JSON goes to the channel. Only a failed attempt starts the timer;
 * the end of an established connection does not.
 */
#include "services/can_client.h"

#include "providers/registry.h"
#include "services/console.h"
#include "services/json_line.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace kestrow {
namespace {

// Error texts can quote the gateway's bytes; keep console lines readable.
constexpr std::size_t kMaxErrorText = 200;
constexpr qint64 kMaxProbeBytes = 64 * 1024;

// The cut counts bytes, so it can split a multi-byte character; fromUtf8() then shows a
// replacement character instead of failing.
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
    // One failure arms one further attempt; the timer does not repeat by itself.
    m_retryTimer->setSingleShot(true);
    QObject::connect(m_retryTimer, &QTimer::timeout, this, &CanClient::attempt);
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

void CanClient::connect(const QString &host, std::function<bool()> onFail)
{
    m_host = host;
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
    // A queued call or a timer can arrive after disposal or while a socket already exists. This
    // test keeps it to one socket at a time.
    if (m_disposed || m_socket || m_connecting)
        return;
    if (isRaspberryPi())
        m_host = QStringLiteral("127.0.0.1"); // once chosen, loopback stays
    const QString target = m_host + QLatin1Char(':') + QString::number(m_options.port);
    console::writeLine(QStringLiteral("connecting to ") + target);

    // QHostAddress parses literal addresses and does no name lookup. A host name therefore gives a
    // null address and takes the normal failure path, including the retry.
    const QHostAddress address(m_host);
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol) {
        onAttemptFailed(QStringLiteral("not an IPv4 address: ") + m_host);
        return;
    }
    auto *socket = new QTcpSocket(this);
    // Set before connectToHost(), because the error handler below compares against it. An error
    // from a socket that has since been given up no longer matches and is ignored.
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
        // The pointer is cleared and the signals are cut before abort(), so nothing it emits can
        // re-enter this function. deleteLater() is needed because this may be running inside the
        // socket's own error signal.
        m_connecting = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    console::writeLine(QStringLiteral("Connection failed: ") + error);
    if (m_onFail) {
        // The callback's result is not used. An exception is reported here so that it cannot
        // prevent the retry below.
        try {
            m_onFail();
        } catch (const std::exception &failure) {
            console::reportUnhandled(QString::fromUtf8(failure.what()));
        }
    }
    console::writeLine(QStringLiteral("Retrying in 3 seconds..."));
    // Tested after the callback, which may itself have disposed of the client.
    if (!m_disposed)
        m_retryTimer->start(m_options.retryDelayMs);
}

void CanClient::onConnected()
{
    QTcpSocket *socket = m_connecting;
    if (!socket)
        return;
    m_connecting = nullptr;
    // Removes the handlers of the connecting phase before those of the established phase are
    // attached; otherwise a later error would reach both.
    socket->disconnect(this);
    m_socket = socket;
    console::writeLine(QStringLiteral("Connected to ") + m_host + QLatin1Char(':') +
                       QString::number(m_options.port));
    QObject::connect(socket, &QIODevice::readyRead, this, &CanClient::onReadyRead);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, this, &CanClient::onSocketError);
    QObject::connect(socket, &QAbstractSocket::disconnected, this, &CanClient::handleEnd);
    // Data that arrived before readyRead was connected may not be signalled again, so it is read
    // now.
    if (socket->bytesAvailable() > 0)
        onReadyRead();
}

void CanClient::onReadyRead()
{
    // m_socket is tested on each round because handling a line runs subscribers, and the
    // connection may be gone when they return.
    while (m_socket && m_socket->bytesAvailable() > 0)
        handleData(m_socket->readAll());
}

void CanClient::onSocketError()
{
    if (!m_socket || m_ended)
        return;
    // Qt reports an orderly close by the peer as an error too; that one is only an end.
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError)
        return;
    console::writeLine(QStringLiteral("Connection error: ") + m_socket->errorString());
    // This clears m_socket, so the queued handleEnd() finds no more bytes to read and just
    // finishes the framer and writes the closing line.
    _handleDisconnection();
    // The stream ends after an error; its end handler runs once this handler has returned.
    QTimer::singleShot(0, this, &CanClient::handleEnd);
}

void CanClient::handleData(const QByteArray &chunk)
{
    // A chunk can end in the middle of a line; the framer is a member so that it can carry the
    // rest over to the next chunk.
    m_framer.feed(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())),
                  m_sink);
}

void CanClient::handleEnd()
{
    if (m_ended)
        return;
    // Set before the final read, so that an error or a second end signal raised during it returns
    // at once.
    m_ended = true;
    onReadyRead(); // whatever the socket still holds comes before the end
    m_framer.finish(m_sink);
    console::writeLine(QStringLiteral("Connection closed by server"));
    _handleDisconnection();
}

void CanClient::handleLine(std::string_view line)
{
    // The observer gets the raw line before decoding, so it also sees lines that turn out not to
    // be valid JSON.
    if (m_lineObserver)
        m_lineObserver(line);
    Message message;
    if (!decodeJsonLine(line, message, m_error)) {
        writeParseError(m_error);
        return;
    }
    // An exception from delivery is written out here and does not stop the lines that follow.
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
    // Cut before closing, or the socket's disconnected signal would call handleEnd() from within
    // this function.
    socket->disconnect(this);
    socket->disconnectFromHost();
    socket->abort();
    socket->deleteLater();
}

void CanClient::dispose()
{
    // Set first: an attempt already queued on the event loop then returns without opening a
    // socket.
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

std::unique_ptr<CanClient> makeCanClient(ProviderRef &ref, CanClient::Options options)
{
    // The constructor needs the channel before the client exists, so the channel is created
    // without a parent and handed over two lines later.
    auto *channel = new MessageChannel;
    auto client = std::make_unique<CanClient>(*channel, std::move(options));
    channel->setParent(client.get()); // the client owns its channel
    client->connect(QString::fromLatin1(kGatewayLanAddress), [] { return true; });
    ref.onDispose([raw = client.get()] { raw->dispose(); });
    return client;
}

} // namespace kestrow
