#include "alarms/alarm_provider.h"
#include "alarms/annunciator.h"
#include "ui/app_fixture.h"

#include <QImage>

#include <vector>

namespace kestrow::testing {
namespace {

// Records what the alarms asked of the tone instead of sounding it.
class RecordingAnnunciator : public Annunciator {
public:
    explicit RecordingAnnunciator(std::vector<bool> &calls)
        : m_calls(calls)
    {}
    void setSounding(bool sounding) override
    {
        m_sounding = sounding;
        m_calls.push_back(sounding);
    }
    bool isSounding() const override { return m_sounding; }

private:
    std::vector<bool> &m_calls;
    bool m_sounding = false;
};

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

    // Waits until the first banner's flash is lit and takes the picture in that half.
    QImage grabLit()
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            QQuickItem *banner = find("alarmBanner");
            if (banner && banner->property("lit").toBool()) {
                const QImage shot = window()->grabWindow();
                if (find("alarmBanner") && find("alarmBanner")->property("lit").toBool())
                    return shot;
            }
            settle(100);
        }
        ADD_FAILURE() << "the banner never showed lit";
        return {};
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
    EXPECT_EQ(find("alarmBanner"), nullptr);

    gatewaySend(statusFrame(0, 5120, 10));
    settle(600); // the on-delay
    gatewaySend(statusFrame(0, 5120, 10));
    ASSERT_TRUE(processEventsUntil([&] { return find("alarmBanner") != nullptr; }));
    EXPECT_EQ(textOf("alarmBannerText"), QStringLiteral("张力过高 5120 kg"));
    EXPECT_EQ(findAll("alarmBanner").size(), 1); // the warning gives way to the alarm
    EXPECT_EQ(toneCalls, std::vector<bool>{true});

    settle(900); // the needle's run to 5120 ends
    const QImage shot = grabLit();
    QQuickItem *banner = find("alarmBanner");
    ASSERT_NE(banner, nullptr);
    // The banner's fill beside its text is the alarm red.
    const qreal scale = shot.width() / window()->width();
    const QPointF edge = banner->mapToScene(QPointF(10, banner->height() / 2));
    EXPECT_EQ(shot.pixelColor(int(edge.x() * scale), int(edge.y() * scale)).rgba(), 0xFFD32F2Fu);
    // The gauge's number has turned red: more red than the band alone.
    EXPECT_GT(redPixels(shot, gauge), redBefore + 200);
    EXPECT_EQ(gauge->property("valueColor").value<QColor>().rgba(), 0xFFD32F2Fu);

    // It flashes until acknowledged.
    EXPECT_TRUE(
        processEventsUntil([&] { return !find("alarmBanner")->property("lit").toBool(); }, 2000));
    tap("alarmBanner");
    EXPECT_EQ(toneCalls, (std::vector<bool>{true, false}));
    ASSERT_NE(find("alarmBanner"), nullptr); // still over the limit: acknowledged, still shown
    EXPECT_TRUE(find("alarmBanner")->property("lit").toBool());
    settle(700);
    EXPECT_TRUE(find("alarmBanner")->property("lit").toBool()); // no longer flashing

    gatewaySend(statusFrame(0, 1000, 10));
    EXPECT_TRUE(processEventsUntil([&] { return find("alarmBanner") == nullptr; }));
    EXPECT_TRUE(console().lines().contains(
        QStringLiteral("Alarm acknowledged: tension alarm, value 5120, limit 5000")));
}

} // namespace
} // namespace kestrow::testing
