/*
 * Runs the MQTT publisher and its link against a mosquitto broker on this machine and checks what
 * independent subscribers receive; the password file reader is tested here too, without a broker.
 * The broker tests share a fixture that starts the broker and copies its port into the settings,
 * so a publisher is built after that. Connecting, subscribing and storing retained messages take
 * their own time, so the tests run the event loop until a condition holds or a time limit passes.
 * Live topics are published repeatedly until a subscriber has seen one, while retained topics are
 * read by a subscriber that comes afterwards.
 */
#include "access/audit_row.h"
#include "core/config.h"
#include "gateway/gateway_taps.h"
#include "history/history_records.h"
#include "history/history_service.h"
#include "history/history_settings.h"
#include "network/broker.h"
#include "network/mqtt_link.h"
#include "network/mqtt_publisher.h"
#include "network/network_service.h"
#include "network/password_file.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace kestrow {
namespace {

using testing::Broker;
using testing::ConsoleCapture;
using testing::processEventsUntil;
using testing::Subscriber;

// The openssl and mosquitto_passwd calls name their files without a path, so the program must run
// in folder for them to land there and be found by the next call.
bool run(const QString &program, const QStringList &args, const QString &folder)
{
    return testing::runTool(program, args, folder);
}

class MqttBroker : public ::testing::Test {
protected:
    // No port is known until startBroker has run. A test with a server of its own sets the port
    // itself.
    void SetUp() override { m_mqtt.port = 0; }
    // extra is added to the broker's configuration, for example a password_file line. When the
    // start fails, the port in m_mqtt stays as it was.
    bool startBroker(const QByteArray &extra = {})
    {
        if (!m_broker.start(extra))
            return false;
        m_mqtt.port = m_broker.port();
        return true;
    }
    // Publishes frames until the subscriber has seen count lines.
    QStringList feedUntil(MqttPublisher &publisher, Subscriber &sub, int count)
    {
        // Telemetry is not retained, so frames sent before the subscription is in place are lost
        // and sending has to go on. The tension rises by one each time, 1200, 1201, 1202, so
        // callers cannot know which value arrives first. On a time-out the list may be shorter
        // than count, so callers check it.
        double n = 0;
        processEventsUntil(
            [&] {
                publisher.statusFrame({1714564800123, 350, 1200 + n, 12345});
                n += 1;
                return sub.lines().size() >= count;
            },
            15000);
        return sub.lines();
    }
    // Declared before the broker, which works in this folder: members are destroyed in reverse
    // order, so the folder outlives it.
    QTemporaryDir m_dir;
    Broker m_broker{m_dir.path()};
    MqttConfig m_mqtt;
    WinchConfig m_winch;
    ConsoleCapture m_console;
};

TEST_F(MqttBroker, TelemetryAndTheRetainedStateReachASubscriber)
{
    ASSERT_TRUE(startBroker());
    MqttPublisher publisher(m_mqtt, m_winch, {});
    // State, alarms and calibration are handed over before the start, when there is no connection
    // yet. The publisher has to keep them and send them once it is connected.
    publisher.setState({true, "live", "aft winch", "0.1.0", 4400, 5000, 10000, 0, {}});
    publisher.setAlarms({{"tension_alarm", false, 5120, 5000, 1714564800000}});
    publisher.setCalibration(std::vector<double>(16, 1.5), std::vector<double>(16, 0));
    ASSERT_TRUE(publisher.start());
    ASSERT_TRUE(processEventsUntil([&] { return publisher.link().isConnected(); }, 10000));
    const QString target = "127.0.0.1:" + QString::number(m_broker.port());
    EXPECT_TRUE(m_console.lines().contains("MQTT connected to " + target));

    Subscriber telemetry(m_broker.port(), "kestrow/1/telemetry", 1);
    const QStringList got = feedUntil(publisher, telemetry, 1);
    ASSERT_FALSE(got.isEmpty());
    // The tension is left out of the check because it depends on how many frames went by before
    // the subscription; the parts on both sides of it are fixed.
    EXPECT_TRUE(got[0].startsWith(
        R"(kestrow/1/telemetry {"time":"2024-05-01T12:00:00.123Z","speed":350,"tension":)"))
        << got[0].toStdString();
    EXPECT_TRUE(got[0].endsWith(R"(,"depth":12345})")) << got[0].toStdString();

    // Retained: a subscriber that comes later still gets each at once.
    Subscriber retained(m_broker.port(), "kestrow/1/+", 3, {"-T", "kestrow/1/telemetry"});
    // The + matches every topic one level below kestrow/1, and -T leaves out telemetry, so the
    // three messages are state, alarms and calibration. Their order is not assumed, hence the
    // searches in the list.
    ASSERT_TRUE(processEventsUntil([&] { return retained.finished(); }, 15000));
    const QStringList lines = retained.lines();
    EXPECT_TRUE(lines.contains(
        R"(kestrow/1/state {"online":true,"link":"live","name":"aft winch","version":"0.1.0",)"
        R"("limits":{"tension_warning":4400,"tension_alarm":5000,"speed_alarm":10000,"slack":0},)"
        R"("wire":null})"))
        << lines.join('\n').toStdString();
    // The alarm's 1714564800000 ms is written in whole seconds, 12:00:00Z, while telemetry keeps
    // its milliseconds.
    EXPECT_TRUE(lines.contains(
        R"(kestrow/1/alarms {"active":[{"kind":"tension_alarm","acknowledged":false,)"
        R"("value":5120,"limit":5000,"since":"2024-05-01T12:00:00Z"}]})"))
        << lines.join('\n').toStdString();
    // Both vectors hold 16 values, numbered 0 to 15, so the first key is para1_0 with 1.5 and the
    // last is para2_15 with 0.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &l) {
        return l.startsWith(R"(kestrow/1/calibration {"para1_0":1.5,)") &&
               l.endsWith(R"("para2_15":0})");
    })) << lines.join('\n').toStdString();

    publisher.stop(); // a clean stop says it is offline itself
    // The broker takes the retained message in on its own time; a loaded machine may answer a
    // subscriber that is quicker with the one before, so ask again, a few times at most.
    QStringList retainedState;
    for (int attempt = 0; attempt < 10; ++attempt) {
        // A retained message is handed over at the moment of subscribing, so each attempt needs a
        // new subscriber.
        Subscriber offline(m_broker.port(), "kestrow/1/state", 1);
        ASSERT_TRUE(processEventsUntil([&] { return offline.finished(); }, 15000));
        retainedState = offline.lines();
        if (retainedState == QStringList{R"(kestrow/1/state {"online":false})"})
            break;
        QThread::msleep(200);
    }
    EXPECT_EQ(retainedState, QStringList{R"(kestrow/1/state {"online":false})"});
}

// The network publishes a frame at the time of the message that carried it (as the history
// records it), not at the time the publisher happens to read the clock.
TEST_F(MqttBroker, TheNetworkPublishesEachFrameAtTheTimeOfItsMessage)
{
    ASSERT_TRUE(startBroker());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The preferences backend is shared by the whole process. It is pointed at the temporary
    // folder here and set back at the end, each time after a release().
    SPUtil::release();
    PreferencesStore::setBackendPath(home.filePath("preferences.json"));
    Config config;
    config.mqtt = m_mqtt;
    config.mqtt.enabled = true;
    Registry registry;
    // The overrides must be in place before networkProvider is read, since the network service is
    // built at that point from the configuration. The lambda holds its own copy of config, so
    // later changes to the local variable would have no effect.
    registry.overrideWith(configProvider,
                          [config](ProviderRef &) { return std::make_unique<Config>(config); });
    const QString folder = home.path();
    // Keeps the history's files inside the temporary folder.
    registry.overrideWith(historySettingsProvider, [folder](ProviderRef &) {
        return std::make_unique<HistorySettings>(HistorySettings::forFolder(folder));
    });
    NetworkService &network = registry.read(networkProvider);
    // The pointer is null when the service runs no MQTT publisher, so this has to come before the
    // first use of network.mqtt().
    ASSERT_NE(network.mqtt(), nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return network.mqtt()->link().isConnected(); }, 10000));
    GatewayTaps &taps = registry.read(gatewayTapsProvider);
    taps.linkChanges.notify(LinkState{LinkState::Kind::Live, 0});
    Subscriber telemetry(m_broker.port(), "kestrow/1/telemetry", 1);
    StatusFrame frame;
    frame.utcMs = 1714564800123; // an hour and more before now: the frame's, not the clock's
    frame.speed = 350;
    frame.tension = 1200;
    frame.depth = 12345;
    // The same frame is sent again until one arrives. Unlike in feedUntil, nothing in it changes,
    // so the tension of 1200 can be checked too.
    processEventsUntil(
        [&] {
            taps.statusFrames.notify(frame);
            return !telemetry.lines().isEmpty();
        },
        15000);
    const QStringList got = telemetry.lines();
    ASSERT_FALSE(got.isEmpty());
    EXPECT_TRUE(got[0].startsWith(
        R"(kestrow/1/telemetry {"time":"2024-05-01T12:00:00.123Z","speed":350,"tension":1200)"))
        << got[0].toStdString();
    // The services go first, while the temporary preferences are still in place; only then is the
    // backend path reset.
    registry.teardown();
    SPUtil::release();
    PreferencesStore::setBackendPath({});
}

// A follower that connects in the middle of a cast learns the cast's number from the retained
// start; once it ends, from the retained end.
TEST_F(MqttBroker, TheLatestCastStaysRetainedFromItsStartToItsEnd)
{
    ASSERT_TRUE(startBroker());
    MqttPublisher publisher(m_mqtt, m_winch, {});
    ASSERT_TRUE(publisher.start());
    ASSERT_TRUE(processEventsUntil([&] { return publisher.link().isConnected(); }, 10000));
    // Both times lie in the past, so a text made from the clock would not match. The start is
    // 12:00:00.000Z.
    CastSummary cast;
    cast.number = 4;
    cast.startMs = 1714564800000;
    cast.lastFrameMs = cast.startMs + 1000;
    publisher.castStarted(cast);
    // Asks with a new subscriber at each call and returns its first line, or an empty string when
    // none came. EXPECT is used because ASSERT cannot return from a lambda that gives back a
    // value.
    const auto retainedCast = [&] {
        Subscriber later(m_broker.port(), "kestrow/1/casts", 1);
        EXPECT_TRUE(processEventsUntil([&] { return later.finished(); }, 15000));
        return later.lines().value(0);
    };
    // The broker stores the message in its own time, so the question is repeated until the answer
    // fits.
    EXPECT_TRUE(processEventsUntil(
        [&] {
            // The whole text is compared: a cast still running must show no end, even though
            // lastFrameMs is already set.
            return retainedCast() ==
                   R"(kestrow/1/casts {"number":4,"start":"2024-05-01T12:00:00.000Z"})";
        },
        15000));
    // The end goes to the same topic, and a broker keeps one retained message per topic, so it
    // replaces the start.
    cast.endMs = cast.startMs + 60000;
    publisher.castEnded(cast);
    EXPECT_TRUE(processEventsUntil(
        [&] {
            return retainedCast().startsWith(
                R"(kestrow/1/casts {"number":4,"start":"2024-05-01T12:00:00.000Z","end":)");
        },
        15000));
    publisher.stop();
}

TEST_F(MqttBroker, EachAuditRowGoesOutOnceAndIsNotRetained)
{
    ASSERT_TRUE(startBroker());
    MqttPublisher publisher(m_mqtt, m_winch, {});
    ASSERT_TRUE(publisher.start());
    ASSERT_TRUE(processEventsUntil([&] { return publisher.link().isConnected(); }, 10000));
    Subscriber audit(m_broker.port(), "kestrow/1/audit", 1);
    // The fields are in the order of the JSON keys below: time, user, role, action, target, old
    // value, new value.
    const AuditRow row{1714564800123,   "cy",   "technician", "alarm_limit",
                       "tension_alarm", "5000", "4800"};
    // The subscriber's subscription is in place at some moment after its start: publish until.
    processEventsUntil(
        [&] {
            publisher.auditRow(row);
            return !audit.lines().isEmpty();
        },
        15000);
    ASSERT_FALSE(audit.lines().isEmpty());
    EXPECT_EQ(audit.lines().at(0),
              R"(kestrow/1/audit {"time_utc":"2024-05-01T12:00:00.123Z","user":"cy",)"
              R"("role":"technician","action":"alarm_limit","target":"tension_alarm",)"
              R"("old":"5000","new":"4800"})");

    // With --retained-only the subscriber ignores live messages, and -W 2 makes it give up after
    // two seconds. Finishing with no line is the expected result; without the time limit it would
    // wait for a message that never comes.
    Subscriber later(m_broker.port(), "kestrow/1/audit", 1, {"--retained-only", "-W", "2"});
    ASSERT_TRUE(processEventsUntil([&] { return later.finished(); }, 15000));
    EXPECT_TRUE(later.lines().isEmpty()) << later.lines().join('\n').toStdString();
}

TEST_F(MqttBroker, TheWillSaysOfflineAfterTheDisplayIsKilled)
{
    ASSERT_TRUE(startBroker());
    QProcess child;
    // The publisher needs a process of its own here, since SIGKILL would otherwise end the test as
    // well.
    child.start(QStringLiteral(KESTROW_MQTT_CHILD), {QString::number(m_broker.port())});
    ASSERT_TRUE(child.waitForStarted(5000));
    // The child prints this once its link is up. A Will is handed to the broker as part of
    // connecting, so from here on the broker holds it.
    ASSERT_TRUE(processEventsUntil(
        [&] { return child.readAllStandardOutput().contains("connected"); }, 10000));
    child.kill(); // SIGKILL: no clean stop
    child.waitForFinished(5000);
    // This subscriber starts after the kill, so it sees the Will's message only if that was
    // retained. The text is the same as after a clean stop.
    Subscriber state(m_broker.port(), "kestrow/1/state", 1);
    ASSERT_TRUE(processEventsUntil([&] { return state.finished(); }, 15000));
    EXPECT_EQ(state.lines(), QStringList{R"(kestrow/1/state {"online":false})"});
}

TEST_F(MqttBroker, APasswordIsTakenFromItsFileAndAWrongOneIsRefused)
{
    // -c creates the file and -b takes the password from the command line, so no prompt holds up
    // the test. The broker reads the file at its start, so it has to exist first.
    ASSERT_TRUE(run("mosquitto_passwd", {"-c", "-b", "passwd", "winch", "s3cret"}, m_dir.path()));
    ASSERT_TRUE(startBroker("password_file " + m_dir.filePath("passwd").toUtf8() + "\n"));
    m_mqtt.username = QStringLiteral("winch");
    {
        // The block ends the refused publisher before the second one is built, so the two never
        // try the broker side by side.
        MqttPublisher wrong(m_mqtt, m_winch, QStringLiteral("guess"));
        ASSERT_TRUE(wrong.start());
        // The TCP connection succeeds here; it is the broker's answer that refuses. The full stop
        // before the semicolon belongs to the library's own wording.
        const QString line =
            "MQTT cannot connect to 127.0.0.1:" + QString::number(m_broker.port()) +
            ": refused: Connection Refused: not authorised.; retrying";
        EXPECT_TRUE(processEventsUntil([&] { return m_console.lines().contains(line); }, 10000))
            << m_console.lines().join('\n').toStdString();
        wrong.stop();
    }
    MqttPublisher right(m_mqtt, m_winch, QStringLiteral("s3cret"));
    ASSERT_TRUE(right.start());
    EXPECT_TRUE(processEventsUntil([&] { return right.link().isConnected(); }, 10000));
    // Checked after both attempts, so it covers the console output of the refused login and of the
    // accepted one.
    EXPECT_FALSE(m_console.lines().join('\n').contains("s3cret"));
    right.stop();
}

TEST(PasswordFile, OneThatOthersCanReadIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pass");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("s3cret\nsecond line\n");
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    // The first line alone is the password, without its line end; the second line is ignored.
    EXPECT_EQ(readPasswordFile(path).password, "s3cret");
    // One extra bit at a time on top of 0600 gives 0640, 0604, 0620 and 0602, and each alone must
    // be enough for a refusal. setPermissions replaces the whole mode, so bits from an earlier
    // round do not add up.
    for (const auto others :
         {QFile::ReadGroup, QFile::ReadOther, QFile::WriteGroup, QFile::WriteOther}) {
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | others));
        const PasswordRead read = readPasswordFile(path);
        EXPECT_TRUE(read.password.isEmpty());
        EXPECT_EQ(read.error, "its group or others can read or write it (chmod 600 " + path + ")");
    }
}

// Each refusal says why, judged on the file that was opened, never on where a link points.
TEST(PasswordFile, LinksOtherFilesAndLongLinesAreRefused)
{
    QTemporaryDir dir;
    // Gives the file mode 0600 and returns its path, so that a case fails for the reason it is
    // about and not for its permissions.
    const auto make = [&](const QString &name, const QByteArray &text) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        EXPECT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        return file.fileName();
    };
    const QString good = make("good", "s3cret\n");
    // The target would be accepted if it were named directly, so the refusal is due to the link
    // alone.
    ASSERT_TRUE(QFile::link(good, dir.filePath("link")));
    // Opening a FIFO for reading normally blocks until a writer comes, so a reader that did that
    // would hang here instead of reporting an error.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
    // 4097 bytes are one over the 4 KiB limit. An empty first line is refused even when a later
    // line has text, and a missing file gives the system's own words.
    const struct {
        QString path;
        QString error;
    } cases[] = {
        {dir.filePath("link"), "it is a symbolic link (give the file itself)"},
        {dir.filePath("fifo"), "not a regular file"},
        {dir.path(), "not a regular file"},
        {make("long", QByteArray(4097, 'x') + "\n"), "its first line is longer than 4 KiB"},
        {make("empty", "\nsecond\n"), "its first line is empty"},
        {dir.filePath("none"), "No such file or directory"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readPasswordFile(c.path).error, c.error) << c.path.toStdString();
    // Exactly at the limit: 4096 characters are accepted, and the \r\n after them neither counts
    // nor ends up in the password.
    EXPECT_EQ(readPasswordFile(make("full", QByteArray(4096, 'y') + "\r\n")).password.size(), 4096);
    if (::geteuid() == 0) { // only root can give a file away
        // Comes last because it changes the owner of good for the rest of the test. The mode stays
        // 0600, so ownership is the sole reason left to refuse it.
        ASSERT_EQ(::chown(QFile::encodeName(good).constData(), 12345, 12345), 0);
        EXPECT_EQ(readPasswordFile(good).error,
                  "owned by user 12345, not by this display's user (0) or root");
    }
}

TEST_F(MqttBroker, TlsWithTheShipsCaCarriesTheTelemetry)
{
    const QString d = m_dir.path();
    QFile ext(m_dir.filePath("san.ext"));
    ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    ext.close();
    // -x509 makes the CA's certificate self-signed, and -nodes leaves the key without a
    // passphrase, which nobody is there to type.
    ASSERT_TRUE(run("openssl",
                    {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                     "ca.crt", "-days", "2", "-subj", "/CN=test-ca"},
                    d));
    ASSERT_TRUE(run("openssl",
                    {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                     "server.csr", "-subj", "/CN=localhost"},
                    d));
    // Signing needs the CA's files and the request from the two calls before, and the broker needs
    // the result, so the order of these steps is fixed.
    ASSERT_TRUE(run("openssl",
                    {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                     "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "san.ext"},
                    d));
    ASSERT_TRUE(startBroker("cafile " + m_dir.filePath("ca.crt").toUtf8() + "\ncertfile " +
                            m_dir.filePath("server.crt").toUtf8() + "\nkeyfile " +
                            m_dir.filePath("server.key").toUtf8() + "\n"));
    // With the plain broker tests this stays unset; naming the CA is what this test adds to the
    // publisher's settings.
    m_mqtt.caFile = m_dir.filePath("ca.crt");
    MqttPublisher publisher(m_mqtt, m_winch, {});
    ASSERT_TRUE(publisher.start());
    ASSERT_TRUE(processEventsUntil([&] { return publisher.link().isConnected(); }, 10000));
    // The subscriber talks to the same TLS listener and so needs the CA file as well.
    Subscriber telemetry(m_broker.port(), "kestrow/1/telemetry", 1,
                         {"--cafile", m_dir.filePath("ca.crt")});
    const QStringList got = feedUntil(publisher, telemetry, 1);
    ASSERT_FALSE(got.isEmpty()) << m_console.lines().join('\n').toStdString() << " waiting "
                                << publisher.link().waitingToSend();
    EXPECT_TRUE(got[0].contains(R"("speed":350)")) << got[0].toStdString();
    publisher.stop();
}

// Regression: a broker whose certificate the ship's CA did not sign was reported as "no answer
// from the broker"; the console names the TLS library's reason.
TEST_F(MqttBroker, ABrokerSignedByAnotherCaIsRefusedWithTheTlsReason)
{
    const QString d = m_dir.path();
    // Two unrelated CAs: the server's certificate is signed by ca, while the display is told to
    // accept other-ca.
    for (const char *ca : {"ca", "other-ca"})
        ASSERT_TRUE(
            run("openssl",
                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", QString(ca) + ".key",
                 "-out", QString(ca) + ".crt", "-days", "2", "-subj", "/CN=" + QString(ca)},
                d));
    ASSERT_TRUE(run("openssl",
                    {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                     "server.csr", "-subj", "/CN=127.0.0.1"},
                    d));
    ASSERT_TRUE(run("openssl",
                    {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                     "-CAcreateserial", "-out", "server.crt", "-days", "2"},
                    d));
    ASSERT_TRUE(startBroker("cafile " + m_dir.filePath("ca.crt").toUtf8() + "\ncertfile " +
                            m_dir.filePath("server.crt").toUtf8() + "\nkeyfile " +
                            m_dir.filePath("server.key").toUtf8() + "\n"));
    m_mqtt.caFile = m_dir.filePath("other-ca.crt");
    m_mqtt.keepaliveS = 5;
    MqttPublisher publisher(m_mqtt, m_winch, {});
    ASSERT_TRUE(publisher.start());
    EXPECT_TRUE(processEventsUntil(
        [&] { return !m_console.lines().filter("MQTT cannot connect to ").isEmpty(); }, 20000));
    const QStringList lines = m_console.lines().filter("MQTT cannot connect to ");
    // The link goes on trying, yet the console gets one line for the whole outage. The assertion
    // also protects the access to lines[0].
    ASSERT_EQ(lines.size(), 1) << m_console.lines().join('\n').toStdString();
    // The reason has the form that mqttReason gives to a logged TLS error: the prefix "TLS: " and
    // the library's last words.
    EXPECT_TRUE(lines[0].contains("TLS: certificate verify failed")) << lines[0].toStdString();
    EXPECT_FALSE(publisher.link().isConnected());
    publisher.stop();
}

TEST_F(MqttBroker, ABrokerThatComesBackGetsTheRetainedTopicsAgain)
{
    ASSERT_TRUE(startBroker());
    MqttPublisher publisher(m_mqtt, m_winch, {});
    // Set once and not again after the restart, so whatever the new broker holds must come from
    // the publisher's own copy.
    publisher.setState({true, "live", "winch", "0.1.0", 1, 2, 3, 0, {}});
    ASSERT_TRUE(publisher.start());
    ASSERT_TRUE(processEventsUntil([&] { return publisher.link().isConnected(); }, 10000));
    m_broker.stop(); // no persistence: the restarted broker has lost every retained message
    // Waits until the loss has been noticed; before that, the frame below could still be handed to
    // the old connection.
    ASSERT_TRUE(processEventsUntil([&] { return !publisher.link().isConnected(); }, 10000));
    publisher.statusFrame({0, 1, 2, 3}); // dropped, not queued
    // Started directly and not through startBroker: the publisher was built with the old port, so
    // it finds the broker again only on that one.
    ASSERT_TRUE(m_broker.start());
    // The limit is longer than for a first connection because the link waits between attempts.
    ASSERT_TRUE(processEventsUntil([&] { return publisher.link().isConnected(); }, 40000));
    Subscriber state(m_broker.port(), "kestrow/1/state", 1);
    ASSERT_TRUE(processEventsUntil([&] { return state.finished(); }, 15000));
    EXPECT_TRUE(state.lines().value(0).startsWith(R"(kestrow/1/state {"online":true)"));
    // The one loss is reported once, however many attempts it took to get back.
    EXPECT_EQ(m_console.lines().filter("MQTT connection lost: ").size(), 1)
        << m_console.lines().join('\n').toStdString();
    publisher.stop();
}

TEST_F(MqttBroker, ABrokerThatAcceptsAndNeverAnswersIsLeftAndTriedAgain)
{
    QTcpServer silent; // takes the connection, never sends a CONNACK
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    int accepted = 0;
    // The sockets are kept and never closed from this side, so giving up has to be the publisher's
    // own decision. The loop takes every waiting connection, since one signal may stand for
    // several.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection()) {
            socket->setParent(&silent);
            ++accepted;
        }
    });
    m_mqtt.port = silent.serverPort();
    m_mqtt.keepaliveS = 5;
    MqttPublisher publisher(m_mqtt, m_winch, {});
    ASSERT_TRUE(publisher.start());
    // A second connection proves that the first was given up and another attempt made. The counter
    // grows only while the event loop runs.
    EXPECT_TRUE(processEventsUntil([&] { return accepted >= 2; }, 40000)) << accepted;
    EXPECT_FALSE(publisher.link().isConnected());
    EXPECT_EQ(m_console.lines().filter("MQTT cannot connect to ").size(), 1)
        << m_console.lines().join('\n').toStdString();
    publisher.stop();
}

TEST_F(MqttBroker, ASubscriptionHandsOverWhatFitsAndDropsWhatIsTooLarge)
{
    ASSERT_TRUE(startBroker());
    // No maxPacketBytes is set here, so the broker passes the oversized message on and the link
    // itself has to drop it.
    MqttLinkOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = m_broker.port();
    MqttLink link(options); // no Will: a follower says nothing of itself
    std::vector<std::pair<QByteArray, QByteArray>> got;
    bool subscribed = false;
    QObject::connect(&link, &MqttLink::messageReceived,
                     [&](const QByteArray &topic, const QByteArray &payload) {
                         // The number of warm-up messages is not known, so they are kept out of
                         // got and its size can be checked exactly.
                         if (topic == "ship/aft/state") // the warm-up's
                             subscribed = true;
                         else
                             got.emplace_back(topic, payload);
                     });
    // Asked for before there is a connection; the link has to send the subscription once it is
    // connected.
    link.subscribe("ship/aft/#");
    ASSERT_TRUE(link.start());
    ASSERT_TRUE(processEventsUntil([&] { return link.isConnected(); }, 10000));
    // With -s the tool sends all of its standard input as one message, which suits a payload of 64
    // KiB. It waits for the end of that input, so without closeWriteChannel() it would not finish.
    const auto publish = [&](const QString &topic, const QByteArray &payload) {
        QProcess pub;
        pub.start(QStringLiteral("mosquitto_pub"),
                  {"-h", "127.0.0.1", "-p", QString::number(m_broker.port()), "-t", topic, "-s"});
        ASSERT_TRUE(pub.waitForStarted(5000));
        pub.write(payload);
        pub.closeWriteChannel();
        ASSERT_TRUE(pub.waitForFinished(10000));
    };
    // The subscription may take a moment after the connection: send until the first arrives.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            publish("ship/aft/state", "first");
            return subscribed;
        },
        10000));
    // One byte over the limit, 65537, then a topic outside the filter, then exactly 65536. The
    // message that fits goes last, so its arrival shows that the other two have had their turn.
    publish("ship/aft/telemetry", QByteArray(MqttLink::kMaxMessageBytes + 1, 'x'));
    publish("ship/fore/telemetry", "not ours");
    publish("ship/aft/telemetry", QByteArray(MqttLink::kMaxMessageBytes, 'y'));
    ASSERT_TRUE(processEventsUntil([&] { return !got.empty(); }, 10000));
    // The condition never holds, so this just runs the event loop for 300 ms and lets a late
    // message show itself before the count.
    processEventsUntil([] { return false; }, 300);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, "ship/aft/telemetry");
    EXPECT_EQ(got[0].second.size(), MqttLink::kMaxMessageBytes);
    EXPECT_TRUE(m_console.lines().contains("MQTT: 1 message(s) over 65536 bytes dropped"))
        << m_console.lines().join('\n').toStdString();
    link.stop({}, {});
}

} // namespace
} // namespace kestrow
