// The real display with a bad kestrow.conf: `--config` says what is wrong and exits with 1, and
// the display starts, reaches its gateway and keeps running with the broken feature off.
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>

namespace kestrow {
namespace {

using testing::processEventsUntil;

// Each test gets a temporary home folder: writeConfig puts a kestrow.conf into it, and prepare
// points the display's process there, so the display reads that file and not the user's own.
class DisplayConfig : public ::testing::Test {
protected:
    // Returns the file's full path because the display names it in its messages. The QFile closes
    // on return, so the text is on disk before a display starts.
    QString writeConfig(const QByteArray &text)
    {
        QDir().mkpath(m_dir.filePath("config/kestrow"));
        const QString path = m_dir.filePath("config/kestrow/kestrow.conf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    // Call this before start(), because QProcess hands over the environment at that moment. The
    // variables are laid over the test's own environment, so PATH and the like stay as they were.
    void prepare(QProcess &process)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_dir.path());
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        env.insert("XDG_DATA_HOME", m_dir.filePath("data"));
        // Nothing creates this path in the temporary folder, so the variable names a file that
        // does not exist.
        env.insert("KESTROW_SYSTEM_CONFIG", m_dir.filePath("no-system-file"));
        // Qt's offscreen platform needs no screen or window system, so the real program can run on
        // a build machine.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
    }
    QTemporaryDir m_dir;
};

struct ConfigCase {
    const char *name;
    QByteArray file;
    int status;
    QString line; // the line expected on the console; %1 is the file's path
};

// The parameter comes in here and not in DisplayConfig, so that the plain test further down can
// use the same fixture without one.
class ShowConfig : public DisplayConfig, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ShowConfig, PrintsEachFaultAndExitsWith1WhenThereWasOne)
{
    const QString path = writeConfig(GetParam().file);
    QProcess display;
    prepare(display);
    display.start(QStringLiteral(KESTROW_DISPLAY_BIN), {"--config"});
    ASSERT_TRUE(display.waitForFinished(30000));
    const QString out = QString::fromUtf8(display.readAllStandardOutput());
    EXPECT_EQ(display.exitCode(), GetParam().status) << out.toStdString();
    // Other output of --config is left out. The whole list is compared, so a second fault line
    // fails the case as surely as a missing one.
    const QStringList faults = out.split('\n').filter(QRegularExpression("^(Configuration|MQTT)"));
    // An empty line stands for no fault at all. A text without %1 comes back from arg() unchanged,
    // with a Qt warning on the test's console.
    const QStringList expected =
        GetParam().line.isEmpty() ? QStringList{} : QStringList{GetParam().line.arg(path)};
    EXPECT_EQ(faults, expected) << out.toStdString();
}

// The bad address ends in the letter O, not a zero. The garbage case gives its length, 8, because
// its last byte is the NUL at offset 7, which a plain C string would lose. The names become part
// of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Display, ShowConfig,
    ::testing::Values(
        ConfigCase{"good", "[udp]\nenabled = true\ntarget = 10.1.0.20\n", 0, {}},
        ConfigCase{"udp_target", "[udp]\nenabled = true\ntarget = 10.1.0.2O\n", 1,
                   "Configuration: %1: [udp] target = 10.1.0.2O ignored: not an IPv4 address; "
                   "UDP stays off"},
        ConfigCase{"missing_ca", "[mqtt]\nenabled = true\nca_file = /nonexistent/ca.crt\n", 1,
                   "MQTT not started: CA file /nonexistent/ca.crt: No such file or directory"},
        ConfigCase{"user_name_the_library_refuses",
                   "[mqtt]\nenabled = true\nusername = winch\xc2\x85\n", 1,
                   "MQTT not started: the user name: Malformed UTF-8"},
        ConfigCase{"prefix_the_library_refuses",
                   "[follow]\nwinch = aft\n[mqtt]\ntopic_prefix = "
                   "ship\xef\xbf\xbf\n",
                   1, "MQTT not started: the subscription ship\xef\xbf\xbf/aft/#: Malformed UTF-8"},
        ConfigCase{"garbage", QByteArray("\x7f\x45\x4c\x46\x02\x01\x01\x00", 8), 1,
                   "Configuration: %1: not a text file (a NUL byte at offset 7); its keys are "
                   "ignored"}),
    [](const auto &c) { return std::string(c.param.name); });

// A CA file that is not there once crashed the display a moment after its start, and the kiosk's
// unit restarted it into the same crash: the screen was lost for a broker's setting.
TEST_F(DisplayConfig, AMissingCaFileLeavesMqttOffAndTheDisplayRunning)
{
    // Port 0 lets the system pick a free port, which then goes into the configuration. The server
    // listens before the display starts, so its first attempt can succeed.
    QTcpServer gateway;
    ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost, 0));
    writeConfig("[gateway]\nhost = 127.0.0.1\nport = " + QByteArray::number(gateway.serverPort()) +
                "\n[udp]\nenabled = true\ntarget = 10.1.0.2O\n"
                "[mqtt]\nenabled = true\nca_file = /nonexistent/ca.crt\n");
    QProcess display;
    prepare(display);
    display.start(QStringLiteral(KESTROW_DISPLAY_BIN), {});
    ASSERT_TRUE(display.waitForStarted(10000));
    QTcpSocket *link = nullptr;
    // The server accepts connections only while this process runs its event loop, so a blocking
    // wait would not do here.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            if (gateway.hasPendingConnections())
                link = gateway.nextPendingConnection();
            return link != nullptr;
        },
        30000));
    link->write(R"({"evt":"status","id":"0x18FF5080","data":"0102030405060708"})"
                "\n");
    link->flush();
    // The crash came with the calibration's first publication, within a second of the start.
    processEventsUntil([&] { return display.state() != QProcess::Running; }, 3000);
    // The wait above is meant to run out. This must stop the test when the display is gone:
    // processId() would then be 0, and kill(0) signals the test's own process group.
    ASSERT_EQ(display.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(display.processId()), SIGTERM);
    ASSERT_TRUE(display.waitForFinished(15000));
    // NormalExit means that the display handled SIGTERM and returned by itself; a process ended by
    // the signal would count as a crash.
    EXPECT_EQ(display.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(display.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(display.readAllStandardOutput()).split('\n');
    EXPECT_EQ(lines
                  .filter("MQTT not started: CA file /nonexistent/ca.crt: No such file or "
                          "directory")
                  .size(),
              1)
        << lines.join('\n').toStdString();
    // The mistyped target keeps UDP off, and a single connection line shows that the gateway link
    // held throughout.
    EXPECT_TRUE(lines.filter("UDP sentences to").isEmpty());
    EXPECT_EQ(lines.filter("Connected to 127.0.0.1:").size(), 1);
}

} // namespace
} // namespace kestrow
