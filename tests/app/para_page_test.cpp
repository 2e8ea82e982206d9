// The parameters page on the real window: a refused value, and a table that cannot be saved.
#include "app_fixture.h"

#include "core/palette.h"

#include <QFile>
#include <QImage>

namespace kestrow::testing {
namespace {

class ParaPageTest : public AppFixture {
protected:
    QStringList bannerTexts() const
    {
        QStringList texts;
        for (QQuickItem *item : findAll("bannerText"))
            texts.append(item->property("text").toString());
        return texts;
    }
};

TEST_F(ParaPageTest, ARefusedValueShowsRedWithItsRangeUntilTheNextKey)
{
    launch();
    tap("next");
    tap("next");
    tap("value1");
    ASSERT_TRUE(waitForHeight("keypadPanel", 100));
    for (const char *key : {"⌫", "⌫", "⌫", "⌫", "1", "OK"})
        tap(QStringLiteral("key_") + QString::fromUtf8(key));

    QQuickItem *box = find("value1");
    QQuickItem *value = box->findChild<QQuickItem *>("valueText");
    QQuickItem *range = find("refusalText");
    ASSERT_NE(range, nullptr) << "no range shown under the refused value";
    EXPECT_EQ(value->property("text").toString(), "1");
    EXPECT_EQ(value->property("color").value<QColor>(), QColor(0xD3, 0x2F, 0x2F));
    EXPECT_EQ(range->property("text").toString(), "范围 2 – 100000");
    EXPECT_EQ(range->property("font").value<QFont>().pixelSize(), 20);
    EXPECT_NE(find("keypad"), nullptr); // still editing
    EXPECT_TRUE(console().lines().contains("Calibration value refused: 1.0 is not in 2 – 100000"));
    EXPECT_FALSE(console().lines().contains("in user_provider 0 1.0"));

    // Red is on screen: some pixel of the value text has the refusal colour.
    const QImage shot = window()->grabWindow();
    const QRectF glyphs = value->mapRectToScene(value->boundingRect());
    bool red = false;
    for (int y = int(glyphs.top()); y < int(glyphs.bottom()) && !red; ++y) {
        for (int x = int(glyphs.left()); x < int(glyphs.right()) && !red; ++x)
            red = shot.pixelColor(x, y) == QColor(0xD3, 0x2F, 0x2F);
    }
    EXPECT_TRUE(red);

    tap("key_0"); // the next key clears the refusal, and "10" is in range
    EXPECT_EQ(find("refusalText"), nullptr);
    EXPECT_EQ(value->property("color").value<QColor>(), QColor(0x15, 0x65, 0xC0));
    tap("key_OK");
    EXPECT_EQ(find("keypad"), nullptr);
    EXPECT_EQ(value->property("text").toString(), "10");
}

TEST_F(ParaPageTest, AnUnsavedTableIsShownOnEveryPageAboveTheLinkBanner)
{
    {
        QFile damaged(preferencesPath()); // unreadable: every save is held back
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("{ damaged");
    }
    launch();
    tap("next");
    tap("next");
    EXPECT_FALSE(bannerTexts().contains("参数未保存")); // nothing to save yet
    tap("value1");
    ASSERT_TRUE(waitForHeight("keypadPanel", 100));
    for (const char *key : {"⌫", "5", "OK"})
        tap(QStringLiteral("key_") + QString::fromUtf8(key));
    ASSERT_TRUE(processEventsUntil([&] { return bannerTexts().contains("参数未保存"); }));
    for (int page = 0; page < 4; ++page) {
        tap("next");
        const QStringList texts = bannerTexts();
        EXPECT_TRUE(texts.contains("参数未保存")) << "page " << page;
        // Stacked above the link's banner whenever that shows too.
        if (texts.size() > 1) {
            EXPECT_EQ(texts.first(), "参数未保存");
        }
    }
    QFile file(preferencesPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "{ damaged");
}

// A commit changes the table the winch's controller reads, never this screen's readings: the
// page says so under the group's title, in the page's secondary text colour.
TEST_F(ParaPageTest, TheNoteUnderTheGroupTitleSaysTheReadingsDoNotChange)
{
    launch();
    tap("next");
    tap("next");
    QQuickItem *note = find("calibrationNote");
    ASSERT_NE(note, nullptr) << "no note on the parameters page";
    EXPECT_EQ(note->property("text").toString(), "修改参数不改变本屏读数");
    EXPECT_EQ(note->property("color").value<QColor>(),
              QColor::fromRgba(palette::kDay.secondaryText));
    const QRectF title = find("groupTitle")->mapRectToScene(find("groupTitle")->boundingRect());
    const QRectF box = find("value1")->mapRectToScene(find("value1")->boundingRect());
    const QRectF at = note->mapRectToScene(note->boundingRect());
    EXPECT_GE(at.top(), title.bottom());
    EXPECT_LE(at.bottom(), box.top());
    saveShot("parameters-note");
    tap("increment"); // on every group
    EXPECT_NE(find("calibrationNote"), nullptr);
}

} // namespace
} // namespace kestrow::testing
