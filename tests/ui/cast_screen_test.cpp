/*
 * Drives the cast history through the real window: a fake source replaces the provider's, the side
 * panel is opened by taps, and the list and the plot are read back from the item tree and from a
 * screenshot. The override is set in SetUp() and each test calls launch() after it, then
 * openCasts(). The expected positions follow from the fake's numbers, so a change to its samples
 * or times moves the marks and the colours looked for.
 */
#include "app_fixture.h"

#include "history/ui/cast_list.h"

#include <QImage>

namespace kestrow::testing {
namespace {

constexpr qint64 kHour = 3'600'000;
constexpr qint64 kDay0 = 1'781'654'400'000; // 2026-06-17 00:00 UTC

// Three casts listed out of order; cast 2 holds one frame a second with a single-frame peak of
// each series, far apart in time.
class FakeCasts final : public CastSource {
public:
    std::vector<CastSummary> casts() override
    {
        // The order 2, 1, 3 is neither oldest nor newest first, so the list on screen can only be
        // right if it was sorted.
        return {{2, kDay0 + 2 * kHour, kDay0 + 3 * kHour, 812.5, 5123},
                {1, kDay0, kDay0 + kHour / 2, 40, 900},
                {3, kDay0 + 5 * kHour, -1, 12, 300}};
    }
    std::vector<CastSample> samples(qint64 number) override
    {
        std::vector<CastSample> out;
        if (number != 2)
            return out;
        // Both ends are included, which gives 3601 samples. The index is the number of seconds
        // into the cast, so 900 of 3600 is a quarter of the width.
        for (qint64 ms = kDay0 + 2 * kHour; ms <= kDay0 + 3 * kHour; ms += 1000)
            out.push_back({ms, 100, 2000});
        out[900].depth = 812.5;   // a quarter of the way in
        out[2700].tension = 5123; // three quarters
        return out;
    }
};

class CastScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        // The base class prepares the registry first; the override then has to be in place before
        // a test launches the window.
        AppFixture::SetUp();
        registry().overrideWith(castSourceProvider, [](ProviderRef &) {
            return std::unique_ptr<CastSource>(new FakeCasts);
        });
    }
    void openCasts()
    {
        tap("addValue");
        // Waits until the panel's left edge is one panel width from the window's right edge, which
        // means it has slid in fully and its entries have stopped moving.
        ASSERT_TRUE(processEventsUntil([&] {
            QQuickItem *p = find("sidePanel");
            return p && p->x() == window()->width() - p->width();
        }));
        tap("entry_casts"); // the next tap comes while the panel still slides out
        ASSERT_NE(find("castsPage"), nullptr);
    }
    QStringList texts(const QString &name) const
    {
        QList<QQuickItem *> items = findAll(name);
        // Sorted by height on the screen, so the result reads from top to bottom whatever the
        // order in the item tree.
        std::sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        QStringList out;
        for (QQuickItem *item : items)
            out.append(item->property("text").toString());
        return out;
    }
};

TEST_F(CastScreenTest, ListsCastsNewestFirstWithTheirFigures)
{
    launch();
    openCasts();
    EXPECT_EQ(find("castsEmpty"), nullptr);
    EXPECT_EQ(texts("castStart"),
              (QStringList{castStartText(kDay0 + 5 * kHour), castStartText(kDay0 + 2 * kHour),
                           castStartText(kDay0)}));
    EXPECT_EQ(texts("castDuration"), (QStringList{"进行中", "1:00:00", "0:30:00"}));
    EXPECT_EQ(texts("castMaxima")[1], "最大深度 812.5 m   最大张力 5123 kg");
}

TEST_F(CastScreenTest, TappingACastPlotsItWithBothMaximaMarkedOnTheirLines)
{
    launch();
    openCasts();
    QList<QQuickItem *> rows = findAll("castRow");
    ASSERT_EQ(rows.size(), 3);
    std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    // Newest first puts cast 2 in the middle row, the only cast for which the fake returns
    // samples.
    tapAt(rows[1]->mapToScene({rows[1]->width() / 2, rows[1]->height() / 2}));
    EXPECT_EQ(textOf("castTitle"), "#2  " + castStartText(kDay0 + 2 * kHour));
    EXPECT_EQ(textOf("maxDepthText"), "最大深度 812.5 m (0–1000 m)");
    EXPECT_EQ(textOf("maxTensionText"), "最大张力 5123 kg (0–10000 kg)");

    QQuickItem *plot = find("castPlot");
    ASSERT_NE(plot, nullptr);
    const QPointF depthMark = find("maxDepthMark")->mapToItem(plot, {7, 7});
    const QPointF tensionMark = find("maxTensionMark")->mapToItem(plot, {7, 7});
    // On the scale of 0 to 1000 m, 812.5 m lies 0.8125 of the height above the bottom, which is
    // 0.1875 of it below the top edge.
    EXPECT_NEAR(depthMark.x(), plot->width() / 4, 2);
    EXPECT_NEAR(depthMark.y(), plot->height() * (1 - 812.5 / 1000), 1);
    EXPECT_NEAR(tensionMark.x(), plot->width() * 3 / 4, 2);
    EXPECT_NEAR(tensionMark.y(), plot->height() * (1 - 5123.0 / 10000), 1);

    // The one-frame peaks are drawn: the line's colour reaches each mark's centre, though a
    // column of the plot holds several frames.
    const QImage shot = window()->grabWindow();
    // Looks three pixels up and down from the point and allows each channel to differ by less than
    // 40, so smoothed line edges and rounding to whole pixels don't fail the test.
    const auto near = [&](QPointF inPlot, QColor color) {
        const QPoint c = plot->mapToScene(inPlot).toPoint();
        for (int dy = -3; dy <= 3; ++dy) {
            const QColor p = shot.pixelColor(c.x(), c.y() + dy);
            if (std::abs(p.red() - color.red()) < 40 && std::abs(p.green() - color.green()) < 40 &&
                std::abs(p.blue() - color.blue()) < 40)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(near(depthMark, QColor(0xFF448AFF)));
    EXPECT_TRUE(near(tensionMark, QColor(0xFFE65100)));
    // Midway between the peaks both lines sit at their steady values.
    EXPECT_TRUE(near({plot->width() / 2, plot->height() * 0.9}, QColor(0xFF448AFF)));
    // The y values come from the steady samples: 100 of 1000 m is a tenth up, hence 0.9 from the
    // top, and 2000 of 10000 kg is a fifth up, hence 0.8.
    EXPECT_TRUE(near({plot->width() / 2, plot->height() * 0.8}, QColor(0xFFE65100)));
}

} // namespace
} // namespace kestrow::testing
