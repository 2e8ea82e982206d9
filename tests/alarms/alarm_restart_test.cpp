// The real display program, killed with SIGKILL while an alarm waits for its acknowledgement,
// shows the alarm again when it starts; and again after a clean stop, until it is acknowledged.
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <memory>
#include <vector>

namespace {

// The longest wait, in milliseconds, for the display to start or to print an expected line. A wait
// ends as soon as the event comes, so only a failing run takes this long.
constexpr int kLimitMs = 30000;

// A loopback gateway that sends one status frame with this tension every 100 ms to whoever
// connects.
class Gateway {
public:
    // Port 0 lets the system choose a free port, which port() then reports. The configuration can
    // therefore be written only after the gateway exists.
    Gateway()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                m_sockets.push_back(socket);
        });
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Speed and tension take four hex digits each and depth eight: a tension of 5120 gives
            // 000014000000000A. The tension is read on every timeout, so setTension acts from the
            // next frame on.
            const QByteArray line = QStringLiteral("{\"evt\":\"rx\",\"id\":256,\"data\":\"%1\"}\n")
                                        .arg(QString::asprintf("%04X%04X%08X", 0, m_tension, 10))
                                        .toUtf8();
            // A display that was killed leaves its socket in the list, so the state is checked
            // before writing.
            for (QTcpSocket *socket : m_sockets)
                if (socket->state() == QAbstractSocket::ConnectedState)
                    socket->write(line);
        });
        // The timer fires only while the test's own event loop runs. A wait that does not process
        // events stops the frames as well.
        m_timer.start(100);
    }
    quint16 port() const { return m_server.serverPort(); }
    void setTension(int tension) { m_tension = tension; }

private:
    // Declared first so that it is destroyed last: the timer stops before the sockets it writes to
    // are deleted with the server.
    QTcpServer m_server;
    std::vector<QTcpSocket *> m_sockets; // owned by the server
    QTimer m_timer;
    int m_tension = 0;
};

// One run of the display as a child process, with its whole standard output kept from the start.
class Display {
public:
    explicit Display(const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(KESTROW_DISPLAY_BIN), {});
        EXPECT_TRUE(m_process.waitForStarted(kLimitMs));
    }
    // A failed assertion leaves the test early, and this keeps the child from outliving it.
    ~Display()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Waits for the console line (lines so far are kept), running the test's own loop meanwhile.
    bool waitForLine(const QString &line)
    {
        QElapsedTimer clock;
        clock.start();
        // Gives up when the time is over or when the display has exited, since no more lines can
        // come then.
        while (!lines().contains(line) && clock.elapsed() < kLimitMs &&
               m_process.state() == QProcess::Running) {
            // Waits up to 50 ms for output, then lets the gateway send. Both are needed: without
            // frames the display would have no alarm to print.
            m_process.waitForReadyRead(50);
            QCoreApplication::processEvents();
        }
        // Looks once more, because the line may have arrived together with the exit that ended the
        // loop.
        return lines().contains(line);
    }
    // Lets the display run on for a while, still reading its console.
    void runFor(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            m_process.waitForReadyRead(50);
            QCoreApplication::processEvents();
        }
    }
    QStringList lines()
    {
        // Keeps the raw bytes and decodes them all on each call, so a character split between two
        // reads still comes out whole.
        m_output += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_output).split(u'\n');
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
};

// Finds the file anywhere below the data folder. A missing or unreadable file gives null and a
// damaged one a discarded value; neither is an object, which is what the caller tests for.
nlohmann::json storedPreferences(const QString &dataFolder)
{
    QDirIterator it(dataFolder, {QStringLiteral("preferences.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    if (!it.hasNext())
        return {};
    QFile file(it.next());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
}

// Each default is the answer that fails, so an absent key never counts as a waiting alarm. The
// object check comes first because value() throws on anything else.
bool storedAsWaiting(const QString &dataFolder)
{
    const nlohmann::json stored = storedPreferences(dataFolder);
    return stored.is_object() && stored.value("alarm_active_tension_alarm", false) &&
           !stored.value("alarm_acknowledged_tension_alarm", true);
}

TEST(AlarmRestartTest, AWaitingAlarmSurvivesAKillAndACleanStop)
{
    ASSERT_TRUE(qEnvironmentVariableIsSet("DISPLAY")) << "needs an X display (xvfb-run)";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    Gateway gateway;
    ASSERT_TRUE(QDir().mkpath(home.filePath("config/kestrow")));
    QFile config(home.filePath("config/kestrow/kestrow.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(
        QStringLiteral("[gateway]\nhost=127.0.0.1\nport=%1\n").arg(gateway.port()).toUtf8());
    config.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.insert("KESTROW_SYSTEM_CONFIG", home.filePath("no-system.conf"));
    // An inherited platform choice would take the display away from the X server this test
    // requires.
    env.remove("QT_QPA_PLATFORM");
    const QString raised = QStringLiteral("Alarm raised: tension alarm, value 5120, limit 5000");
    const QString restored =
        QStringLiteral("Alarm restored: tension alarm, value 5120, limit 5000");

    gateway.setTension(5120);
    double raisedAt = 0; // when the alarm was raised, UTC ms: every restart keeps it
    {
        Display display(env);
        ASSERT_TRUE(display.waitForLine(raised)) << display.lines().join(u'\n').toStdString();
        QElapsedTimer clock;
        clock.start();
        // The console line can appear before the write has reached the disk. A kill in between
        // would test nothing, so the file is polled while the frames keep coming.
        while (!storedAsWaiting(home.filePath("data")) && clock.elapsed() < 5000)
            display.runFor(20);
        ASSERT_TRUE(storedAsWaiting(home.filePath("data")));
        raisedAt = storedPreferences(home.filePath("data")).value("alarm_since_tension_alarm", 0.0);
        EXPECT_GT(raisedAt, 0.0);
        ::kill(static_cast<pid_t>(display.process().processId()), SIGKILL);
        ASSERT_TRUE(display.process().waitForFinished(5000));
        // A crash exit confirms that the signal ended the process and no orderly shutdown saved
        // the alarm.
        EXPECT_EQ(display.process().exitStatus(), QProcess::CrashExit);
    }

    // Back below every limit: the alarm comes back latched, waiting, with its worst value.
    gateway.setTension(1000);
    // The first pass starts after the kill and ends with terminate(), which makes its end the
    // clean stop that the second pass starts from.
    for (const char *stop : {"after SIGKILL", "after a clean stop"}) {
        SCOPED_TRACE(stop);
        Display display(env);
        ASSERT_TRUE(display.waitForLine(restored)) << display.lines().join(u'\n').toStdString();
        // At one frame every 100 ms this is about fifteen frames of 1000, each one an occasion to
        // clear the alarm wrongly.
        display.runFor(1500); // frames below the limit arrive; a latched alarm stays
        const QString all = display.lines().join(u'\n');
        EXPECT_FALSE(all.contains(QStringLiteral("Alarm cleared: tension alarm")));
        // The alarm must return as restored; a second raise would give it a new time and value.
        EXPECT_FALSE(all.contains(raised));
        EXPECT_EQ(display.lines().count(restored), 1);
        EXPECT_TRUE(storedAsWaiting(home.filePath("data")));
        EXPECT_EQ(storedPreferences(home.filePath("data")).value("alarm_since_tension_alarm", 0.0),
                  raisedAt);
        display.process().terminate();
        ASSERT_TRUE(display.process().waitForFinished(10000));
        // A normal exit shows that the display handled the request to stop and was not ended by
        // the signal.
        EXPECT_EQ(display.process().exitStatus(), QProcess::NormalExit);
    }
}

} // namespace
