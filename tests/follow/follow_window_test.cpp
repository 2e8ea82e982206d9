/*
 * Runs a follower window in this process against a leader display in a child process, with a
 * broker between them and a local TCP server playing the gateway. The feed timer writes status
 * frames to the leader's gateway connection; the leader publishes them through the broker, and the
 * window shows what comes back. The speed and tension fields are both the input and the expected
 * reading, so a test assigns them and waits for the gauges to match. Leader, broker and follower
 * connect at their own pace, so tests start by waiting on showsLive() and then disturb one part.
 */
#include "app/app_fixture.h"
#include "core/config.h"
#include "core/constants.h"
#include "follow/follow_service.h"
#include "network/broker.h"

#include <nlohmann/json.hpp>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTimer>

namespace kestrow::testing {
namespace {

// Given to both ends, in the follower's Config and the leader's file. The kill test takes its time
// limit from it: 5 * 1500 + 1000 = 8500 ms.
constexpr int kKeepaliveS = 5;

// A real broker, the real display as the leader with a played gateway, and this process's window
// as its follower.
class FollowWindowTest : public AppFixture {
protected:
    // The broker and the gateway must be listening before startLeader(), because their port
    // numbers are written into the leader's file. The gateway asks for port 0, so the system picks
    // a free one.
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(broker.start());
        ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost, 0));
        // A later connection replaces the earlier one, so the feed follows a leader that
        // reconnects.
        QObject::connect(&gateway, &QTcpServer::newConnection,
                         [this] { connection = gateway.nextPendingConnection(); });
        startLeader();

        Config config;
        config.follow.winch = QStringLiteral("aft");
        config.mqtt.port = broker.port();
        config.mqtt.keepaliveS = kKeepaliveS;
        // The override goes in before anything here reads the configuration. The factory holds its
        // own copy of the local config, so it can still run after SetUp has returned.
        registry().overrideWith(
            configProvider, [config](ProviderRef &) { return std::make_unique<Config>(config); });
        installFollow(registry(), config);
        registry().read(followProvider);
        launch();
        // The played gateway: one status frame every 50 ms, as a winch at 20 Hz.
        QObject::connect(&feed, &QTimer::timeout, [this] {
            // Frames are dropped until the leader has connected. The fields are read at each tick,
            // so assigning one in a test changes the next frame played.
            if (connection)
                connection->write(statusFrame(speed, tension, depth).toUtf8() + "\n");
        });
        feed.start(50);
    }
    // The feed stops before the leader goes. The leader gets 5 s to end after a polite request,
    // then is killed and waited for, so that it no longer uses the temporary directory when the
    // members are destroyed.
    void TearDown() override
    {
        feed.stop();
        if (leader.state() != QProcess::NotRunning) {
            leader.terminate();
            if (!leader.waitForFinished(5000))
                leader.kill();
            leader.waitForFinished(5000);
        }
        AppFixture::TearDown();
    }
    // Home, configuration, data and runtime directories all point into the temporary home, which
    // keeps the child apart from the settings of whoever runs the tests. The offscreen platform
    // lets it run with no screen.
    void startLeader()
    {
        QDir(home.path()).mkpath("config/kestrow");
        QFile conf(home.filePath("config/kestrow/kestrow.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(QStringLiteral("[gateway]\nhost = 127.0.0.1\nport = %1\n"
                                  "[winch]\nid = aft\nname = Aft winch\n"
                                  "[mqtt]\nenabled = true\nhost = 127.0.0.1\nport = %2\n"
                                  "keepalive_s = %3\n")
                       .arg(gateway.serverPort())
                       .arg(broker.port())
                       .arg(kKeepaliveS)
                       .toUtf8());
        // Closing writes the buffered text out before the child process opens the file.
        conf.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", home.path());
        env.insert("KESTROW_SYSTEM_CONFIG", home.filePath("no-system-file"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        leader.setProcessEnvironment(env);
        leader.setProcessChannelMode(QProcess::MergedChannels);
        leader.start(QStringLiteral(KESTROW_DISPLAY_BIN), {});
        ASSERT_TRUE(leader.waitForStarted(5000));
    }
    // readAll() empties the process's buffer, so the output is gathered in leaderOutput and a
    // later call still has the earlier text. The last 3000 bytes are returned, enough for a
    // failure message.
    QString leaderLog()
    {
        leaderOutput += leader.readAll();
        return QString::fromUtf8(leaderOutput.right(3000));
    }
    QStringList bannerTexts() const
    {
        QStringList texts;
        for (QQuickItem *item : findAll("bannerText"))
            texts.append(item->property("text").toString());
        return texts;
    }
    // Not the opposite of liveLook(): with one item stale and two live, both return false. Each
    // therefore proves that the three items agree.
    bool greyLook() const
    {
        return find("speedGauge")->property("stale").toBool() &&
               find("tensionGauge")->property("stale").toBool() &&
               find("depth")->property("stale").toBool();
    }
    bool liveLook() const
    {
        return !find("speedGauge")->property("stale").toBool() &&
               !find("tensionGauge")->property("stale").toBool() &&
               !find("depth")->property("stale").toBool();
    }
    // The follower shows the frame being played, live and without a banner.
    bool showsLive(int ms = 20000)
    {
        // The fields are read again at each poll. The tension gauge also keeps its reading in a
        // property called speed. Whole numbers of this size are exact as doubles, so == is sound
        // here. The long default leaves time for the leader process to start and connect.
        return processEventsUntil(
            [&] {
                return liveLook() && bannerTexts().isEmpty() &&
                       find("speedGauge")->property("speed").toDouble() == speed &&
                       find("tensionGauge")->property("speed").toDouble() == tension;
            },
            ms);
    }

    QTemporaryDir home;
    QTemporaryDir brokerDir;
    // Declared after brokerDir, whose path it takes; members are destroyed in reverse, so the
    // broker goes before its directory.
    Broker broker{brokerDir.path()};
    QTcpServer gateway;
    // Becomes null by itself when the socket is deleted, which the feed checks for.
    QPointer<QTcpSocket> connection;
    QProcess leader;
    QByteArray leaderOutput;
    QTimer feed;
    int speed = 5500;
    // Must stay under the leader's alarm limit of 5000, since showsLive() accepts no banner.
    int tension = 2750;
    quint32 depth = 321;
};

TEST_F(FollowWindowTest, TheFollowerShowsTheLeadersNumbersUnderTheLeadersName)
{
    ASSERT_TRUE(showsLive()) << leaderLog().toStdString();
    // What the leader itself published, as a subscriber of its own sees it.
    Subscriber telemetry(broker.port(), "kestrow/aft/telemetry", 1);
    ASSERT_TRUE(processEventsUntil([&] { return telemetry.finished(); }, 10000));
    ASSERT_EQ(telemetry.lines().size(), 1);
    // section(' ', 1) drops the text before the first space and keeps the rest, spaces included.
    // Parsing without exceptions turns bad text into a discarded value, which the is_object()
    // check then catches.
    const auto json =
        nlohmann::json::parse(telemetry.lines()[0].section(' ', 1).toStdString(), nullptr, false);
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(find("speedGauge")->property("speed").toDouble(), json["speed"].get<double>());
    EXPECT_EQ(find("tensionGauge")->property("speed").toDouble(), json["tension"].get<double>());
    EXPECT_EQ(textOf("depth"), numberText(json["depth"].get<double>()));
    EXPECT_EQ(textOf("remoteLabel"), "远程 · Aft winch");
    QQuickItem *label = find("remoteLabel");
    EXPECT_EQ(label->property("font").value<QFont>().pixelSize(), 20);
    EXPECT_EQ(label->property("color").value<QColor>().rgba(), 0xFF757575u);
    // The middle of the label, in scene coordinates, must lie within one pixel of the window's
    // middle; the tolerance absorbs rounding of odd widths.
    EXPECT_NEAR(label->mapToScene({label->width() / 2, 0}).x(), window()->width() / 2.0, 1.0);

    // New values follow; the label stays on every page.
    speed = 1234;
    // Still below 5000, so no alarm banner appears to make showsLive() fail.
    tension = 4321;
    ASSERT_TRUE(showsLive());
    for (int page = 1; page < 4; ++page) {
        tap("next");
        EXPECT_EQ(textOf("remoteLabel"), "远程 · Aft winch") << "page " << page;
    }
}

TEST_F(FollowWindowTest, ALeaderKilledIsShownOfflineWithinTheBrokersKeepAlive)
{
    ASSERT_TRUE(showsLive()) << leaderLog().toStdString();
    leader.kill(); // SIGKILL: no clean stop, only the broker's Will
    QElapsedTimer sinceKill;
    sinceKill.start();
    // MQTT lets a broker drop a silent client after one and a half keep-alive periods, 7.5 s here;
    // one more second is allowed for the news to reach the screen.
    const int limitMs = kKeepaliveS * 1500 + 1000;
    // Waits 2 s past the limit, so a slightly late banner is reported with its measured time and
    // not as a bare timeout.
    ASSERT_TRUE(
        processEventsUntil([&] { return bannerTexts().contains("主显示离线"); }, limitMs + 2000));
    EXPECT_LE(sinceKill.elapsed(), limitMs);
    EXPECT_TRUE(greyLook());
    EXPECT_EQ(find("speedGauge")->property("speed").toDouble(), speed); // the last value stays
}

TEST_F(FollowWindowTest, ABrokerAwayGreysTheScreenAndItsReturnClearsIt)
{
    ASSERT_TRUE(showsLive()) << leaderLog().toStdString();
    broker.stop();
    // Compares the whole list, so the broker's banner must be the only one showing.
    ASSERT_TRUE(
        processEventsUntil([&] { return bannerTexts() == QStringList{"消息服务器未连接"}; }, 10000))
        << bannerTexts().join(',').toStdString();
    EXPECT_TRUE(greyLook());
    ASSERT_TRUE(broker.start()); // the same port
    // Leader and follower each come back on their own back-off; then the feed is live again.
    EXPECT_TRUE(showsLive(30000)) << bannerTexts().join(',').toStdString() << "\n"
                                  << leaderLog().toStdString();
}

TEST_F(FollowWindowTest, ALeadersAlarmShowsHereAndATapHereLeavesItUnacknowledged)
{
    ASSERT_TRUE(showsLive()) << leaderLog().toStdString();
    tension = 5200; // over the leader's default alarm limit of 5000 kg
    ASSERT_TRUE(
        processEventsUntil([&] { return bannerTexts().contains("张力过高 5200 kg"); }, 10000))
        << bannerTexts().join(',').toStdString();
    QQuickItem *banner = nullptr;
    // Several banners may be up at once, so the one to tap is picked by its text.
    for (QQuickItem *item : findAll("banner"))
        if (item->property("text").toString() == "张力过高 5200 kg")
            banner = item;
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->property("flashing").toBool());
    tapAt(banner->mapToScene({banner->width() / 2, banner->height() / 2}));
    EXPECT_EQ(textOf("noteText"), "请在绞车显示屏确认");
    // Gives an acknowledgement, if the tap had caused one, time to travel to the leader and back.
    // Checked at once, the banner would still be flashing either way.
    settle(500);
    EXPECT_TRUE(bannerTexts().contains("张力过高 5200 kg"));
    EXPECT_TRUE(banner->property("flashing").toBool());
    // The leader's own word, retained at the broker: still unacknowledged.
    Subscriber alarms(broker.port(), "kestrow/aft/alarms", 1);
    ASSERT_TRUE(processEventsUntil([&] { return alarms.finished(); }, 10000));
    ASSERT_EQ(alarms.lines().size(), 1);
    EXPECT_TRUE(alarms.lines()[0].contains(R"("kind":"tension_alarm","acknowledged":false)"))
        << alarms.lines()[0].toStdString();
    EXPECT_TRUE(processEventsUntil([&] { return textOf("noteText").isEmpty(); }, 4000));
}

TEST_F(FollowWindowTest, NothingIsEditedOnAFollower)
{
    ASSERT_TRUE(showsLive()) << leaderLog().toStdString();
    // Drops the start-up output, so the check below sees just what the tap writes.
    console().clear();
    tap("sendTest1");
    EXPECT_EQ(textOf("noteText"), "远程显示不能修改参数");
    EXPECT_TRUE(console().lines().isEmpty()) << console().lines().join('\n').toStdString();
    tap("next");
    tap("next"); // the parameters page
    QQuickItem *box = find("value1");
    ASSERT_NE(box, nullptr);
    tap("value1");
    // Time for a keypad to open if one were going to; right after the tap its height could be 0
    // merely because it had not grown yet.
    settle(500);
    EXPECT_EQ(find("keypadPanel")->height(), 0);
    EXPECT_EQ(find("keypad"), nullptr);
    EXPECT_EQ(textOf("noteText"), "远程显示不能修改参数");
}

} // namespace
} // namespace kestrow::testing
