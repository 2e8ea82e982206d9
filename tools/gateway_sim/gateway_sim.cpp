/*
 * Serves frames to connected TCP clients at a pace set by a clock rather than by the timer. The
 * first client starts both; from then on each tick works out how many frames should have gone out
 * in total, builds the ones still owed and writes the same batch to every client. m_sent is the
 * position in the stream and is shared by all clients, so a late client joins in the middle. When
 * the count or the replay is used up, finish() closes the connections, and finished() is emitted
 * once the last client has gone.
 */
#include "gateway_sim.h"

#include <QTcpSocket>

#include <cmath>
#include <cstdio>

namespace kestrow::sim {
namespace {

// Sets only how finely the frames are batched: the number owed comes from elapsed time, so a late
// tick sends more.
constexpr int kTickMs = 10;
constexpr qint64 kMaxQueuedBytes = 4 * 1024 * 1024; // a slow client delays frames, never drops them

QByteArray hex(const unsigned char *bytes, int n)
{
    return QByteArray(reinterpret_cast<const char *>(bytes), n).toHex().toUpper();
}

} // namespace

GatewaySim::GatewaySim(SimOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    connect(&m_server, &QTcpServer::newConnection, this, &GatewaySim::accept);
    connect(&m_timer, &QTimer::timeout, this, &GatewaySim::tick);
    m_timer.setTimerType(Qt::PreciseTimer);
}

bool GatewaySim::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

// Depends on n and rate alone, so a run can be repeated byte for byte. Frame 0 has speed 5500,
// tension 5021 and depth 0, which gives the data 157C139D00000000.
QByteArray GatewaySim::frame(qint64 n, double rate)
{
    const double t = static_cast<double>(n) / std::max(rate, 1.0); // seconds of winch time
    if (n % 5 == 4) {
        // Something else on the bus: a command frame the gateway saw going out.
        const unsigned char data[4] = {static_cast<unsigned char>(n & 0xFF), 0x01, 0x00, 0x7F};
        return R"({"evt":"tx","id":257,"data":")" + hex(data, 4) + "\"}\n";
    }
    // The offsets keep speed within 0 to 11000 and tension within 50 to 5450, so neither goes
    // negative before the unsigned cast and both fit in two bytes.
    const auto speed = static_cast<quint32>(5500.0 + 5500.0 * std::sin(t * 0.7));
    const auto tension = static_cast<quint32>(2750.0 + 2700.0 * std::sin(t * 0.23 + 1.0));
    // Pays out to about 3000 m and hauls back in, in centimetres.
    const auto depth = static_cast<quint32>(150000.0 * (1.0 - std::cos(t * 0.05)));
    const unsigned char data[8] = {
        static_cast<unsigned char>(speed >> 8),   static_cast<unsigned char>(speed),
        static_cast<unsigned char>(tension >> 8), static_cast<unsigned char>(tension),
        static_cast<unsigned char>(depth >> 24),  static_cast<unsigned char>(depth >> 16),
        static_cast<unsigned char>(depth >> 8),   static_cast<unsigned char>(depth)};
    return R"({"evt":"rx","id":256,"data":")" + hex(data, 8) + "\"}\n";
}

void GatewaySim::accept()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        // Not added to m_clients, so a latecomer cannot hold back finished().
        if (m_finishing) {
            client->disconnectFromHost();
            continue;
        }
        m_clients.append(client);
        connect(client, &QTcpSocket::disconnected, this, [this, client] {
            m_clients.removeAll(client);
            client->deleteLater();
            if (m_finishing && m_clients.isEmpty())
                emit finished();
        });
        std::printf("client connected from port %u\n", client->peerPort());
        std::fflush(stdout);
        // Time spent waiting for the first client is not owed as frames.
        if (!m_timer.isActive()) {
            m_clock.start();
            m_timer.start(kTickMs);
        }
    }
}

void GatewaySim::tick()
{
    if (m_clients.isEmpty() || m_finishing)
        return;
    // One client over the limit holds up all of them. m_sent stays put, and the frames missed are
    // sent in later ticks.
    for (QTcpSocket *client : std::as_const(m_clients)) {
        if (client->bytesToWrite() > kMaxQueuedBytes)
            return;
    }
    // A total since the start, not a number per tick: at rate 50, 1000 ms gives 50.
    qint64 due =
        static_cast<qint64>(m_options.rate * static_cast<double>(m_clock.elapsed()) / 1000.0);
    if (!m_options.replayTimes.isEmpty())
        due = timedDue();
    if (m_options.count >= 0)
        due = std::min(due, m_options.count);
    if (!m_options.replay.isEmpty() && m_options.count < 0)
        due = std::min(due, static_cast<qint64>(m_options.replay.size()));
    due = std::min(due, m_sent + 100000); // one batch per tick, bounded
    QByteArray batch;
    for (; m_sent < due; ++m_sent) {
        if (m_options.replay.isEmpty())
            batch += frame(m_sent, m_options.rate);
        else
            batch += m_options.replay[m_sent % m_options.replay.size()] + '\n';
    }
    if (!batch.isEmpty()) {
        for (QTcpSocket *client : std::as_const(m_clients))
            client->write(batch);
    }
    // Made-up frames without a count never end.
    const bool done =
        (m_options.count >= 0 && m_sent >= m_options.count) ||
        (!m_options.replay.isEmpty() && m_options.count < 0 && m_sent >= m_options.replay.size());
    if (done)
        finish();
}

// Converts elapsed time to recorded time: at speed 2, 500 ms after a start at 1000, lines stamped
// up to 2000 are due. The scan resumes at m_sent, so the times must not decrease.
qint64 GatewaySim::timedDue()
{
    const auto &times = m_options.replayTimes;
    if (!(m_options.speed > 0))
        return times.size();
    if (!m_replayClock.isValid())
        m_replayClock.start();
    const double elapsed = static_cast<double>(m_replayClock.elapsed()) * m_options.speed;
    const auto upTo = static_cast<qint64>(elapsed) + times.front();
    qint64 due = m_sent;
    while (due < times.size() && times[due] <= upTo)
        ++due;
    return due;
}

void GatewaySim::finish()
{
    m_finishing = true;
    m_timer.stop();
    std::printf("sent %lld frames\n", static_cast<long long>(m_sent));
    std::fflush(stdout);
    if (m_clients.isEmpty()) {
        emit finished();
        return;
    }
    for (QTcpSocket *client : std::as_const(m_clients))
        client->disconnectFromHost(); // after what is queued has been written
}

} // namespace kestrow::sim
