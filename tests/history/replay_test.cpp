// The gateway simulator replays a recorded raw stream: the same bytes, line by line, with the
// original spacing scaled by --speed.
#include "history/raw_stream.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrow {
namespace {

struct Received {
    QByteArray bytes;
    qint64 firstToLastMs = 0;
};

// Starts the simulator on a free loopback port and reads until it closes the connection.
Received replay(const QStringList &arguments)
{
    QProcess sim;
    sim.start(QStringLiteral(KESTROW_GATEWAY_SIM),
              QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                          QStringLiteral("--port"), QStringLiteral("0")} +
                  arguments);
    EXPECT_TRUE(sim.waitForReadyRead(10'000));
    const QByteArray banner = sim.readLine().trimmed(); // "listening on 127.0.0.1:PORT"
    const quint16 port = banner.mid(banner.lastIndexOf(':') + 1).toUShort();
    EXPECT_NE(port, 0) << banner.toStdString();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(socket.waitForConnected(5000));
    Received received;
    QElapsedTimer clock;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000)) {
        if (received.bytes.isEmpty())
            clock.start();
        received.bytes += socket.readAll();
        received.firstToLastMs = clock.elapsed();
    }
    received.bytes += socket.readAll();
    EXPECT_TRUE(sim.waitForFinished(5000));
    return received;
}

TEST(ReplayTest, ARecordedStreamIsServedByteForByteAtTheChosenSpeed)
{
    QTemporaryDir dir;
    const std::vector<std::pair<std::int64_t, std::string>> lines{
        {1'000, R"({"evt":"rx","id":256,"data":"0001000200000003"})"},
        {1'400, R"({"evt":"tx","id":257,"data":"01"})"},
        {1'400, "garbage that the display must survive \xff"},
        {2'000, R"({"evt":"rx","id":256,"data":"0004000500000006"})"},
    };
    {
        RawStreamWriter writer(
            dir.path(), 14, [] { return 1'000; }, {}, 10);
        for (const auto &[t, line] : lines)
            writer.push(t, line);
    }
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("raw-*")});
    ASSERT_EQ(files.size(), 1);
    QByteArray expected;
    for (const auto &[t, line] : lines)
        expected += QByteArray::fromStdString(line) + '\n';

    const QString file = dir.filePath(files[0]);
    const Received fast = replay(
        {QStringLiteral("--replay"), file, QStringLiteral("--speed"), QStringLiteral("max")});
    EXPECT_EQ(fast.bytes, expected);
    // A second of recorded time at ten times its speed: the last line comes 100 ms after the
    // first, never sooner.
    const Received timed =
        replay({QStringLiteral("--replay"), file, QStringLiteral("--speed"), QStringLiteral("10")});
    EXPECT_EQ(timed.bytes, expected);
    EXPECT_GE(timed.firstToLastMs, 90);
}

} // namespace
} // namespace kestrow
