/*
 * Checks the display palettes on the real window by reading its pixels. One test stores the night
 * choice before launch, then walks through the pages and searches each screenshot for its
 * brightest pixel outside alarm and warning banners. The other picks palettes on the screen, and
 * checks the background colour, the stored preference and how often the speed gauge uploads its
 * textures. Both wait for a live link and for animations to end before they measure.
 */
#include "app_fixture.h"

#include "core/palette_provider.h"
#include "gateway/link_provider.h"
#include "gauge/scenegraph/speed_meter.h"

#include <QFile>
#include <QImage>

#include <nlohmann/json.hpp>

namespace kestrow::testing {
namespace {

using Json = nlohmann::ordered_json;

// The weights add up to 1, so the result stays in 0 to 255 and a grey pixel gives its own level:
// white is 255. The channel values are used as stored, with no gamma conversion.
double luminance(QRgb pixel)
{
    return 0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel);
}

// The brightest pixel of the window outside the given rectangles, and where it is.
struct Brightest {
    double luminance = 0;
    // In image pixels, not in the window's logical units. An all-black image leaves it at the
    // default 0,0.
    QPoint at;
};
Brightest brightestOutside(const QImage &shot, const QList<QRectF> &exempt)
{
    // RGB32 stores one QRgb per pixel, which the cast of each scan line below relies on.
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    const qreal dpr = shot.devicePixelRatio();
    Brightest found;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double l = luminance(line[x]);
            // Tested before the rectangles, so the costlier search runs just for pixels that would
            // become the new maximum. Of equally bright pixels the first one found is kept.
            if (l <= found.luminance)
                continue;
            // The exempt rectangles are in scene units, while x and y count device pixels: at a
            // ratio of 2, pixel 200 lies at 100.
            const QPointF logical(x / dpr, y / dpr);
            if (std::any_of(exempt.begin(), exempt.end(),
                            [&](const QRectF &r) { return r.contains(logical); }))
                continue;
            found = {l, QPoint(x, y)};
        }
    }
    return found;
}

class PaletteWindowTest : public AppFixture {
protected:
    // Replaces the whole preferences file with this one key. It is called before launch, so that
    // the app starts with the choice.
    void storeChoice(const char *key)
    {
        QFile file(preferencesPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(Json{{"display_palette", key}}.dump()));
    }
    Json stored() const
    {
        QFile file(preferencesPath());
        if (!file.open(QIODevice::ReadOnly))
            return Json();
        // With exceptions switched off, malformed text gives a discarded value instead of a throw.
        return Json::parse(file.readAll().toStdString(), nullptr, false);
    }
    // A page's empty margin, left of the gauges.
    QColor background() const { return window()->grabWindow().pixelColor(8, 400); }
    QList<QRectF> alarmBanners() const
    {
        QList<QRectF> rects;
        for (QQuickItem *banner : findAll("banner")) {
            // Alarms and warnings keep their colours in every look; notices and cautions do not.
            const QString kind = banner->property("kind").toString();
            if (kind == QStringLiteral("alarm") || kind == QStringLiteral("warning"))
                rects.append(banner->mapRectToScene(banner->boundingRect()));
        }
        return rects;
    }
    // The limit is 40 percent of white: 0.4 × 255 = 102. A single brighter pixel fails the check,
    // and the trace names the screen it was on.
    void expectNightBright(const char *where)
    {
        SCOPED_TRACE(where);
        const Brightest b = brightestOutside(window()->grabWindow(), alarmBanners());
        EXPECT_LE(b.luminance, 102.0) << "at " << b.at.x() << "," << b.at.y();
    }
    // Goes through the side panel as a user would, and closes the screen again so that the caller
    // can read the page's background. Each tap needs its target to exist and to have stopped
    // moving, hence the waits in between.
    void chooseOnScreen(const QString &key)
    {
        tap("addValue");
        ASSERT_TRUE(processEventsUntil([&] { return find("entry_display_mode") != nullptr; }));
        settle(300); // the panel's slide
        tap("entry_display_mode");
        ASSERT_TRUE(processEventsUntil([&] { return find("displayChoice_" + key) != nullptr; }));
        tap("displayChoice_" + key);
        settle(200);
        tap("closeScreen");
        settle(200);
    }
};

TEST_F(PaletteWindowTest, NightLeavesNothingOutsideAlarmBannersBrighterThanFortyPercentWhite)
{
    storeChoice("night");
    launch();
    EXPECT_EQ(background(), QColor(Qt::black));
    gatewaySend(statusFrame(6000, 3000, 12345).toUtf8() + "\n");
    ASSERT_TRUE(processEventsUntil([&] { return registry().read(linkStateProvider).isLive(); }));
    settle(900); // the needles' run
    expectNightBright("home page, live");

    gatewayDrop(); // the grey look and the link's banner, which is not an alarm
    // The banner appears some time after the drop, so the measurement waits for it; otherwise the
    // page might be checked without it.
    ASSERT_TRUE(processEventsUntil([&] { return find("banner") != nullptr; }));
    settle(300);
    expectNightBright("home page, gateway lost");
    saveShot("night-notice");

    tap("next");
    settle(300);
    expectNightBright("message list");
    tap("next");
    settle(300);
    tap("value1"); // the keypad slides up
    settle(600);
    // Without this check, a keypad that failed to open would let the brightness check pass on the
    // bare page.
    ASSERT_NE(find("keypad"), nullptr);
    expectNightBright("parameters with the keypad");
    tap("background");
    settle(300);

    tap("addValue");
    settle(400);
    expectNightBright("side panel");
}

TEST_F(PaletteWindowTest, AChoiceOnTheScreenRepaintsEveryPageAndIsStored)
{
    launch();
    // No choice was stored, so this is the default look, the same colour that "day" gives at the
    // end.
    EXPECT_EQ(background(), QColor(0xFA, 0xFA, 0xFA));
    gatewaySend(statusFrame(6000, 3000, 10).toUtf8() + "\n");
    ASSERT_TRUE(processEventsUntil([&] { return registry().read(linkStateProvider).isLive(); }));
    settle(900);
    auto *gauge = qobject_cast<Speedometer *>(find("speedGauge"));
    ASSERT_NE(gauge, nullptr);
    const int uploadsBefore = gauge->textureUploads();

    chooseOnScreen("dusk");
    EXPECT_EQ(registry().read(paletteProvider), palette::PaletteId::Dusk);
    EXPECT_EQ(background(), QColor(0x12, 0x12, 0x12));
    // Polled because the file may be written later than the screen is repainted.
    EXPECT_TRUE(
        processEventsUntil([&] { return stored().value("display_palette", "") == "dusk"; }));

    chooseOnScreen("night");
    EXPECT_EQ(background(), QColor(Qt::black));
    // Each change remakes the dial's pictures once; new values in the same look make none (the
    // frames come faster than the link's 2 s of silence, which would grey the dial).
    EXPECT_GT(gauge->textureUploads(), uploadsBefore);
    // The fixed waits since the first frame add up to 900 + 700 + 700 = 2300 ms, so the link may
    // have gone silent and the dial grey. This frame makes it live again before the upload count
    // is taken.
    gatewaySend(statusFrame(5000, 2000, 10).toUtf8() + "\n");
    settle(900);
    const int uploadsAfter = gauge->textureUploads();
    gatewaySend(statusFrame(3000, 1000, 10).toUtf8() + "\n");
    settle(900);
    // Equality matters here: the needles moved to new values, yet not one texture may have been
    // uploaded for it.
    EXPECT_EQ(gauge->textureUploads(), uploadsAfter);

    chooseOnScreen("day");
    EXPECT_EQ(background(), QColor(0xFA, 0xFA, 0xFA));
    EXPECT_TRUE(processEventsUntil([&] { return stored().value("display_palette", "") == "day"; }));
}

} // namespace
} // namespace kestrow::testing
