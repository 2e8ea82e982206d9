#include "alarms/alarm_limits.h"
#include "alarms/alarm_provider.h"
#include "alarms/annunciator.h"
#include "alarms/recording_annunciator.h"
#include "app/app_fixture.h"
#include "core/banner_provider.h"
#include "gauge/scenegraph/speed_meter.h"

#include <QAudioDevice>
#include <QFont>
#include <QImage>
#include <QTimer>

#include <set>
#include <utility>
#include <vector>

namespace kestrow::testing {
namespace {

QByteArray statusFrame(int speed, int tension, quint32 depth)
{
    return QStringLiteral("{\"evt\":\"rx\",\"id\":256,\"data\":\"%1\"}\n")
        .arg(QString::asprintf("%04X%04X%08X", speed, tension, depth))
        .toUtf8();
}

// Pixels of the item's area that are the alarm red (a little tolerance for blending).
int redPixels(const QImage &shot, const QQuickItem *item)
{
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const qreal scale = shot.width() / item->window()->width();
    int count = 0;
    for (int y = int(area.top() * scale); y < int(area.bottom() * scale); ++y) {
        for (int x = int(area.left() * scale); x < int(area.right() * scale); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (std::abs(c.red() - 0xD3) < 12 && std::abs(c.green() - 0x2F) < 12 &&
                std::abs(c.blue() - 0x2F) < 12)
                ++count;
        }
    }
    return count;
}

class AlarmWindowTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        registry().overrideWith(annunciatorProvider, [this](ProviderRef &) {
            return std::make_unique<RecordingAnnunciator>(toneCalls);
        });
    }

    std::vector<bool> toneCalls;
};

TEST_F(AlarmWindowTest, AFrameOverTheAlarmLimitShowsTheRedBannerAndNumberAndATapAcknowledges)
{
    launch();
    QQuickItem *gauge = find("tensionGauge");
    ASSERT_NE(gauge, nullptr);
    gatewaySend(statusFrame(0, 3000, 10));
    ASSERT_TRUE(processEventsUntil([&] { return gauge->property("speed").toDouble() == 3000; }));
    settle(900);                                                    // the needle's run ends
    const int redBefore = redPixels(window()->grabWindow(), gauge); // the scale's red band
    EXPECT_EQ(find("banner"), nullptr);

    gatewaySend(statusFrame(0, 5120, 10));
    settle(600); // the on-delay
    gatewaySend(statusFrame(0, 5120, 10));
    ASSERT_TRUE(processEventsUntil([&] { return find("banner") != nullptr; }));
    EXPECT_EQ(textOf("bannerText"), QStringLiteral("张力过高 5120 kg"));
    EXPECT_EQ(findAll("banner").size(), 1); // the warning gives way to the alarm
    EXPECT_TRUE(find("banner")->property("flashing").toBool());
    EXPECT_EQ(toneCalls, std::vector<bool>{true});

    settle(900); // the needle's run to 5120 ends
    // The gauge's number has turned red: more red than the band alone.
    EXPECT_EQ(gauge->property("valueColor").value<QColor>().rgba(), 0xFFD32F2Fu);
    EXPECT_GT(redPixels(window()->grabWindow(), gauge), redBefore + 200);

    tap("banner");
    EXPECT_EQ(toneCalls, (std::vector<bool>{true, false}));
    ASSERT_NE(find("banner"), nullptr); // still over the limit: acknowledged, still shown
    EXPECT_FALSE(find("banner")->property("flashing").toBool());
    ASSERT_TRUE(processEventsUntil([&] { return find("banner")->opacity() == 1.0; }));
    const QImage shot = window()->grabWindow();
    QQuickItem *banner = find("banner");
    const qreal scale = shot.width() / window()->width();
    const QPointF edge = banner->mapToScene(QPointF(14, banner->height() / 2));
    EXPECT_EQ(shot.pixelColor(int(edge.x() * scale), int(edge.y() * scale)).rgba(), 0xFFD32F2Fu);

    gatewaySend(statusFrame(0, 1000, 10));
    EXPECT_TRUE(processEventsUntil([&] { return find("banner") == nullptr; }));
    EXPECT_TRUE(console().lines().contains(
        QStringLiteral("Alarm acknowledged: tension alarm, value 5120, limit 5000")));
}

TEST_F(AlarmWindowTest, LimitsAreEditedInTheSidePanelWithTheKeypadAndRefusedWhenTheyBreakARule)
{
    launch();
    tap("addValue");
    ASSERT_TRUE(processEventsUntil([&] { return find("entry_alarm_settings") != nullptr; }));
    settle(300); // the panel's slide
    tap("entry_alarm_settings");
    ASSERT_TRUE(processEventsUntil([&] { return find("alarmLimit1") != nullptr; }));
    EXPECT_EQ(textOf("screenTitle"), QStringLiteral("报警设置"));

    tap("alarmLimit1"); // the tension alarm, 5000
    ASSERT_NE(find("alarmKeypad"), nullptr);
    for (const char *key :
         {"key_⌫", "key_⌫", "key_⌫", "key_⌫", "key_6", "key_0", "key_0", "key_0", "key_OK"})
        tap(QString::fromUtf8(key));
    // Above the gauge's maximum: refused, the typed text stays in red with what is allowed.
    const QList<QQuickItem *> texts = findAll("valueText");
    ASSERT_EQ(texts.size(), 6);
    EXPECT_EQ(texts[1]->property("text").toString(), QStringLiteral("6000"));
    EXPECT_EQ(texts[1]->property("color").value<QColor>().rgba(), 0xFFD32F2Fu);
    EXPECT_EQ(textOf("refusalText"), QStringLiteral("范围 0 或 4400 – 5500（不含 4400）"));
    EXPECT_EQ(registry().read(alarmProvider).limits.tensionAlarm, 5000);

    for (const char *key :
         {"key_⌫", "key_⌫", "key_⌫", "key_⌫", "key_5", "key_2", "key_0", "key_0", "key_OK"})
        tap(QString::fromUtf8(key));
    EXPECT_EQ(registry().read(alarmProvider).limits.tensionAlarm, 5200);
    EXPECT_EQ(find("alarmKeypad"), nullptr);
    EXPECT_EQ(findAll("valueText")[1]->property("text").toString(), QStringLiteral("5200"));
}

// Regression: switching the tension alarm off left only a missing red band on the dial. While an
// alarm is off, an amber caution says so at the top of every page, side screens included.
TEST_F(AlarmWindowTest, ASwitchedOffAlarmIsSaidOnEveryPageInAmber)
{
    launch();
    const auto cautions = [this] { return rowTitles(findAll("cautionText")); };
    // At the top, clear of the titles, the depth, the page's buttons and the access note.
    const auto expectClear = [this](std::initializer_list<const char *> others) {
        for (QQuickItem *chip : findAll("caution")) {
            const QRectF at = chip->mapRectToScene(chip->boundingRect());
            EXPECT_LT(at.top(), 64);
            for (const char *other : others) {
                QQuickItem *item = find(other);
                if (item && item->isVisible()) {
                    EXPECT_FALSE(at.intersects(item->mapRectToScene(item->boundingRect())))
                        << other;
                }
            }
        }
    };
    // Slack is off as delivered.
    ASSERT_TRUE(processEventsUntil([&] { return cautions() == QStringList{"松绳报警已关闭"}; }))
        << cautions().join(',').toStdString();
    AlarmNotifier &alarms = registry().notifier(alarmProvider);
    ASSERT_TRUE(processEventsUntil([&] { return alarms.state().limits == AlarmLimits{}; }));
    ASSERT_EQ(alarms.setLimit(LimitField::TensionAlarm, 0), QString());
    ASSERT_EQ(alarms.setLimit(LimitField::SpeedAlarm, 0), QString());
    settle(50);
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        QStringList shown = cautions();
        shown.sort();
        EXPECT_EQ(shown, (QStringList{"张力报警已关闭", "松绳报警已关闭", "速度报警已关闭"}));
        QQuickItem *caution = find("caution");
        ASSERT_NE(caution, nullptr);
        EXPECT_EQ(caution->property("color").value<QColor>().rgba(), 0xFFFFC107u);
        EXPECT_EQ(find("cautionText")->property("color").value<QColor>().rgba(), 0xFF000000u);
        expectClear({"depth", "title", "next", "sendTest1", "accessNote"});
        EXPECT_TRUE(findAll("bannerText").isEmpty());
        if (page == 0)
            saveShot("alarm-switched-off");
        tap("next");
    }
    tap("addValue");
    settle(300);
    tap("entry_alarm_settings");
    ASSERT_TRUE(processEventsUntil([&] { return find("alarmLimit1") != nullptr; }));
    EXPECT_EQ(cautions().size(), 3);            // over the side screens too
    ASSERT_NE(find("accessNote"), nullptr);     // no technicians: anyone may change the limits
    expectClear({"screenTitle", "accessNote"}); // the side screen covers the pages

    ASSERT_EQ(alarms.setLimit(LimitField::TensionAlarm, 5000), QString());
    ASSERT_EQ(alarms.setLimit(LimitField::SpeedAlarm, 10000), QString());
    ASSERT_EQ(alarms.setLimit(LimitField::Slack, 100), QString());
    settle(50);
    EXPECT_TRUE(cautions().isEmpty());
}

// With no sound device the tone is silent: every page says so, before any alarm asks for it.
TEST_F(AlarmWindowTest, AToneWithoutAnOutputIsSaidOnEveryPage)
{
    // The program's own tone and its notice, on a machine without an audio output.
    registry().overrideWith(annunciatorProvider, annunciatorProvider.create);
    registry().overrideWith(toneOutputProvider, [](ProviderRef &) {
        return std::make_unique<ToneAnnunciator::OutputProbe>([] { return QAudioDevice(); });
    });
    launch();
    ASSERT_TRUE(processEventsUntil(
        [&] { return rowTitles(findAll("cautionText")).contains("报警声不可用"); }, 5000));
    saveShot("no-tone");
    for (int page = 1; page < 4; ++page) {
        tap("next");
        EXPECT_TRUE(rowTitles(findAll("cautionText")).contains("报警声不可用")) << page;
    }
    EXPECT_TRUE(console().lines().contains("No audio output: the alarm tone stays silent"));
}

// An unacknowledged alarm's banner flashes by its fill, red and dark red, while the banner and
// its white text stay fully opaque; acknowledged, it stays red.
TEST_F(AlarmWindowTest, AnUnacknowledgedBannerFlashesItsFillAndKeepsItsTextWhite)
{
    launch();
    gatewaySend(statusFrame(0, 5120, 10));
    // The warning's banner gives way to the alarm's; the stack lays the new one out.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return findAll("banner").size() == 1 &&
                   textOf("bannerText") == QStringLiteral("张力过高 5120 kg");
        },
        5000));
    settle(50);
    ASSERT_TRUE(find("banner")->property("flashing").toBool());
    const auto look = [&] {
        QQuickItem *banner = find("banner");
        QQuickItem *text = find("bannerText");
        const QImage shot = window()->grabWindow();
        const qreal scale = shot.width() / window()->width();
        const QPointF edge = banner->mapToScene(QPointF(14, banner->height() / 2));
        const QRectF ink = text->mapRectToScene(text->boundingRect());
        int white = 0;
        for (int x = int(ink.left() * scale); x < int(ink.right() * scale); ++x)
            white += shot.pixelColor(x, int(ink.center().y() * scale)) == QColor(Qt::white);
        return std::pair{shot.pixelColor(int(edge.x() * scale), int(edge.y() * scale)).rgba(),
                         white};
    };
    std::set<QRgb> fills;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            const auto [fill, white] = look();
            EXPECT_TRUE(fill == 0xFFD32F2Fu || fill == 0xFF8E0000u) << std::hex << fill;
            EXPECT_GT(white, 0) << "the text is not white at fill " << std::hex << fill;
            EXPECT_EQ(find("banner")->opacity(), 1.0);
            EXPECT_EQ(find("bannerText")->property("color").value<QColor>(), QColor(Qt::white));
            fills.insert(fill);
            return fills.size() == 2;
        },
        5000))
        << "the fill never alternated";

    tap("banner");
    ASSERT_FALSE(find("banner")->property("flashing").toBool());
    EXPECT_EQ(look().first, 0xFFD32F2Fu);
}

// A warning is amber with black bold text, steady, and silent, on the real window.
TEST_F(AlarmWindowTest, AWarningBannerIsSteadyAmberWithBlackBoldTextAndNoTone)
{
    launch();
    // A live link throughout, so that the warning's is the only banner.
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] { gatewaySend(statusFrame(0, 4500, 10)); });
    feed.start(200);
    ASSERT_TRUE(processEventsUntil(
        [&] { return textOf("bannerText") == QStringLiteral("张力预警 4500 kg"); }));
    EXPECT_EQ(find("bannerText")->property("color").value<QColor>().rgba(), 0xFF000000u);
    EXPECT_EQ(find("bannerText")->property("font").value<QFont>().weight(), QFont::Bold);
    EXPECT_EQ(find("silenceButton"), nullptr);

    // Sampled over more than a flash period: every look is the same amber with black ink.
    for (int look = 0; look < 6; ++look) {
        settle(250);
        ASSERT_EQ(findAll("banner").size(), 1) << "look " << look;
        QQuickItem *banner = find("banner");
        QQuickItem *text = find("bannerText");
        const QImage shot = window()->grabWindow();
        const qreal scale = shot.width() / window()->width();
        const QPointF edge = banner->mapToScene(QPointF(14, banner->height() / 2));
        EXPECT_EQ(shot.pixelColor(int(edge.x() * scale), int(edge.y() * scale)).rgba(),
                  0xFFFFA000u);
        const QRectF ink = text->mapRectToScene(text->boundingRect());
        int black = 0;
        for (int x = int(ink.left() * scale); x < int(ink.right() * scale); ++x)
            black += shot.pixelColor(x, int(ink.center().y() * scale)).rgba() == 0xFF000000u;
        EXPECT_GT(black, 10) << "look " << look;
        EXPECT_EQ(redPixels(shot, banner), 0) << "look " << look;
    }
    EXPECT_TRUE(toneCalls.empty());
}

// "静音" sits at the right of the topmost alarm only; a tap stops the tone, not the flashing.
TEST_F(AlarmWindowTest, TheSilenceButtonSitsOnTheTopmostAlarmAndStopsOnlyTheTone)
{
    launch();
    int speed = 0; // the tension alarm first, then the speed alarm above it
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] { gatewaySend(statusFrame(speed, 5200, 10)); });
    feed.start(200);
    ASSERT_TRUE(processEventsUntil([&] { return findAll("banner").size() == 1; }));
    speed = 10500;
    ASSERT_TRUE(processEventsUntil([&] { return findAll("banner").size() == 2; }));
    settle(100);
    const QList<QQuickItem *> buttons = findAll("silenceButton");
    ASSERT_EQ(buttons.size(), 1);
    QQuickItem *top = findAll("banner").at(0);
    EXPECT_EQ(buttons[0]->parentItem(), top);
    EXPECT_EQ(rowTitles(findAll("bannerText")).at(0), QStringLiteral("速度过高 10500"));
    const QRectF button = buttons[0]->mapRectToScene(buttons[0]->boundingRect());
    const QRectF label =
        findAll("bannerText").at(0)->mapRectToScene(findAll("bannerText").at(0)->boundingRect());
    const QRectF banner = top->mapRectToScene(top->boundingRect());
    EXPECT_GT(button.left(), label.right());
    EXPECT_TRUE(banner.contains(button));
    EXPECT_GT(button.center().x(), banner.center().x());

    tap("silenceButton");
    EXPECT_EQ(toneCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(console().lines().count(QStringLiteral("Alarm tone silenced for 60 s")), 1);
    ASSERT_TRUE(processEventsUntil([&] { return find("silenceButton") == nullptr; }));
    ASSERT_EQ(findAll("banner").size(), 2);
    for (QQuickItem *shown : findAll("banner"))
        EXPECT_TRUE(shown->property("flashing").toBool());
    EXPECT_EQ(registry().read(alarmProvider).active.at(0).phase, AlarmPhase::Unacknowledged);
}

// A silent gateway: the link alarm names itself as an alarm, beside the link's banner that
// tells the state; once data flows again it says it is past, until acknowledged.
TEST_F(AlarmWindowTest, TheLinkAlarmNamesTheBreakAndSaysWhenItIsOver)
{
    launch();
    gatewaySend(statusFrame(500, 1000, 50)); // moving: a break now is an alarm
    ASSERT_TRUE(processEventsUntil(
        [&] { return find("tensionGauge")->property("speed").toDouble() == 1000; }));
    // Connected, but nothing comes.
    ASSERT_TRUE(
        processEventsUntil([&] { return !registry().read(alarmProvider).active.empty(); }, 15000));
    QStringList texts = rowTitles(findAll("bannerText"));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], QStringLiteral("通信中断报警"));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("数据中断"))) << texts[1].toStdString();

    gatewaySend(statusFrame(500, 1000, 50));
    ASSERT_TRUE(processEventsUntil([&] { return findAll("bannerText").size() == 1; }));
    EXPECT_EQ(textOf("bannerText"), QStringLiteral("通信中断报警（已恢复）"));
    tap("banner");
    EXPECT_TRUE(processEventsUntil([&] { return find("banner") == nullptr; }));

    // A dropped connection: two banners, saying two different things.
    gatewaySend(statusFrame(500, 1000, 60));
    gatewayDrop();
    ASSERT_TRUE(
        processEventsUntil([&] { return !registry().read(alarmProvider).active.empty(); }, 15000));
    texts = rowTitles(findAll("bannerText"));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], QStringLiteral("通信中断报警"));
    // The link's banner tells the state: not connected, or (reconnected to the listening
    // gateway) silent for some seconds.
    EXPECT_TRUE(texts[1] == QStringLiteral("网关未连接") || texts[1].startsWith("数据中断"))
        << texts[1].toStdString();
}

// An instrument resting on the bottom: the winch stops, the wire goes slack at a steady depth.
TEST_F(AlarmWindowTest, SlackAtRestBelowTheSurfaceRaisesItsBannerWithTheValueAndARedNumber)
{
    launch();
    ASSERT_EQ(registry().notifier(alarmProvider).setLimit(LimitField::Slack, 500), QString());
    QQuickItem *gauge = find("tensionGauge");
    // A live link: the same frame again and again, as a stopped winch sends it.
    int tension = 100;
    quint32 depth = 5; // at the surface: slack is normal there
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] { gatewaySend(statusFrame(0, tension, depth)); });
    feed.start(200);
    const auto settled = [&] {
        return processEventsUntil([&] {
            auto *meter = qobject_cast<Speedometer *>(gauge);
            return meter->speed() == tension && !meter->isRunning() && !meter->stale();
        });
    };
    ASSERT_TRUE(settled());
    settle(1200); // past the on-delay and a tick
    EXPECT_EQ(find("banner"), nullptr);

    depth = 12345; // on the bottom, the winch stopped
    ASSERT_TRUE(processEventsUntil([&] { return find("banner") != nullptr; }, 5000));
    EXPECT_EQ(textOf("bannerText"), QStringLiteral("松绳 100 kg"));
    EXPECT_EQ(gauge->property("valueColor").value<QColor>().rgba(), 0xFFD32F2Fu);
    ASSERT_TRUE(settled());
    const int red = redPixels(window()->grabWindow(), gauge);

    tension = 1000; // taut again: latched, the number back to blue
    ASSERT_TRUE(processEventsUntil(
        [&] { return gauge->property("valueColor").value<QColor>().alpha() == 0; }));
    EXPECT_EQ(textOf("bannerText"), QStringLiteral("松绳 100 kg"));
    ASSERT_TRUE(settled());
    EXPECT_GT(red, redPixels(window()->grabWindow(), gauge) + 200); // the number was red
}

// With three alarms active, each keypad (the calibration's and the alarm limits') opens with
// every key clear of the banners, and a tap on "6" types a 6 instead of acknowledging an alarm.
TEST_F(AlarmWindowTest, BannersStayAboveEveryKeypadSoATapOnAKeyTypesIt)
{
    launch();
    gatewaySend(statusFrame(12500, 7000, 50));
    ASSERT_TRUE(processEventsUntil(
        [&] { return registry().read(alarmProvider).active.size() == 2; }, 5000));
    gatewayDrop(); // the link alarm follows once the link has been down for its delay
    ASSERT_TRUE(processEventsUntil(
        [&] { return registry().read(alarmProvider).active.size() == 3; }, 15000));

    const auto expectKeysClearAndTypeSix = [&](const QString &box) {
        QList<QRectF> keys;
        for (const char *key :
             {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", ".", "-", "⌫", "OK"}) {
            if (QQuickItem *item = find(QStringLiteral("key_") + QString::fromUtf8(key)))
                keys.append(item->mapRectToScene(item->boundingRect()));
        }
        ASSERT_GE(keys.size(), 12); // the digits, the point, backspace and OK at least
        const QList<QQuickItem *> banners = findAll("banner");
        ASSERT_GE(banners.size(), 3);
        for (QQuickItem *banner : banners) {
            const QRectF rect = banner->mapRectToScene(banner->boundingRect());
            for (const QRectF &key : keys)
                EXPECT_FALSE(rect.intersects(key)) << "a banner covers a key at " << key.x();
        }
        for (int i = 0; i < 8; ++i)
            tap(QStringLiteral("key_⌫"));
        tap("key_6");
        EXPECT_EQ(find(box)->property("valueText").toString(), QStringLiteral("6"));
        for (const ActiveAlarm &alarm : registry().read(alarmProvider).active)
            EXPECT_EQ(alarm.phase, AlarmPhase::Unacknowledged) << alarmKey(alarm.id).toStdString();
    };

    tap("next");
    tap("next");
    tap("value1");
    ASSERT_TRUE(waitForHeight("keypadPanel", 100));
    settle(50);
    {
        SCOPED_TRACE("parameters");
        expectKeysClearAndTypeSix("value1");
    }
    tapAt(QPointF(40, window()->height() / 2.0)); // ends the edit
    ASSERT_TRUE(waitForHeight("keypadPanel", 0));

    tap("addValue");
    ASSERT_TRUE(processEventsUntil([&] { return find("entry_alarm_settings") != nullptr; }));
    settle(300); // the panel's slide
    tap("entry_alarm_settings");
    ASSERT_TRUE(processEventsUntil([&] { return find("alarmLimit1") != nullptr; }));
    tap("alarmLimit1");
    ASSERT_NE(find("alarmKeypad"), nullptr);
    settle(50);
    {
        SCOPED_TRACE("alarm limits");
        expectKeysClearAndTypeSix("alarmLimit1");
    }
}

} // namespace
} // namespace kestrow::testing
