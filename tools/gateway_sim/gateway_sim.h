#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

namespace kestrow::sim {

struct SimOptions {
    double rate = 50;         // frames per second
    qint64 count = -1;        // stop after this many frames; -1: never
    QList<QByteArray> replay; // recorded lines to serve instead of made-up frames
    /// Arrival times (ms) of the replayed lines, from a recorded raw stream: when given, lines
    /// go out with their original spacing divided by speed (0: as fast as possible), once.
    QList<qint64> replayTimes;
    double speed = 1;
};

/// Serves newline-delimited JSON like the CAN gateway: winch status frames with smoothly
/// varying values, and some frames of other identifiers, to every connected client.
class GatewaySim : public QObject {
    Q_OBJECT
public:
    explicit GatewaySim(SimOptions options, QObject *parent = nullptr);
    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_server.serverPort(); }

    /// The n-th made-up frame, with its terminator.
    static QByteArray frame(qint64 n, double rate);

signals:
    void finished();

private:
    void accept();
    void tick();
    void finish();
    qint64 timedDue();

    SimOptions m_options;
    QTcpServer m_server;
    QList<QTcpSocket *> m_clients;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QElapsedTimer m_replayClock; // from the first replayed line: keeps the recorded spacing
    qint64 m_sent = 0;
    bool m_finishing = false;
};

} // namespace kestrow::sim
