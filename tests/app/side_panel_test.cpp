#include "app_fixture.h"

namespace kestrow::testing {
namespace {

class SidePanelTest : public AppFixture {
protected:
    QQuickItem *panel() const { return find("sidePanel"); }

    // The panel's slide has ended with it fully in.
    bool waitForPanelIn()
    {
        return processEventsUntil(
            [&] { return panel() && panel()->x() == window()->width() - panel()->width(); });
    }
    bool waitForPanelOut()
    {
        return processEventsUntil([&] { return panel() == nullptr; });
    }
    QStringList entryTitles() const
    {
        QStringList titles;
        for (QQuickItem *item : findAll("entryTitle"))
            titles.append(item->property("text").toString());
        return titles;
    }
};

TEST_F(SidePanelTest, AddValueSlidesThePanelInOverEveryPageAndAnOutsideTapOnlyClosesIt)
{
    launch();
    EXPECT_EQ(panel(), nullptr);
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        const QString title = textOf("title");
        console().clear();
        tap("addValue");
        ASSERT_TRUE(waitForPanelIn());
        EXPECT_EQ(panel()->height(), window()->height());
        EXPECT_EQ(entryTitles(), (QStringList{"作业记录", "导出", "钢缆", "报警设置", "报警记录",
                                              "显示模式", "审计记录"}));
        EXPECT_TRUE(console().lines().isEmpty());
        // Left of the panel, over the page's own controls (the first value box on the parameters
        // page): the tap closes the panel and reaches nothing beneath.
        tapAt(QPointF(540, 360));
        ASSERT_TRUE(waitForPanelOut());
        EXPECT_EQ(textOf("title"), title);
        EXPECT_EQ(find("keypad"), nullptr);
        tap("next");
    }
    EXPECT_EQ(find("title"), nullptr); // the four-page cycle is back on the home page
}

// Beside the open panel the page stays visible, dimmed by the palette's scrim: black at 32 %.
TEST_F(SidePanelTest, TheOpenPanelDimsThePageBesideItWithTheScrim)
{
    launch();
    const QPoint at(4, 300); // the page's own background, left of the gauges
    const QColor page = window()->grabWindow().pixelColor(at);
    ASSERT_GT(page.lightness(), 200) << "the day look's light page";
    tap("addValue");
    ASSERT_TRUE(waitForPanelIn());
    const QColor dimmed = window()->grabWindow().pixelColor(at);
    EXPECT_NEAR(dimmed.red(), page.red() * 0.68, 2);
    EXPECT_NEAR(dimmed.green(), page.green() * 0.68, 2);
    EXPECT_NEAR(dimmed.blue(), page.blue() * 0.68, 2);
}

TEST_F(SidePanelTest, CloseControlAndEntriesOpenTheirScreensOverThePage)
{
    launch();
    tap("addValue");
    ASSERT_TRUE(waitForPanelIn());
    tap("closePanel");
    ASSERT_TRUE(waitForPanelOut());
    ASSERT_NE(find("speedGauge"), nullptr);

    const QList<std::pair<QString, QString>> entries{
        {"entry_casts", "作业记录"},     {"entry_export", "导出"},
        {"entry_wire", "钢缆"},          {"entry_alarm_settings", "报警设置"},
        {"entry_alarm_log", "报警记录"}, {"entry_display_mode", "显示模式"}};
    for (const auto &[entry, title] : entries) {
        SCOPED_TRACE(entry.toStdString());
        tap("addValue");
        ASSERT_TRUE(waitForPanelIn());
        tap(entry);
        ASSERT_TRUE(waitForPanelOut());
        ASSERT_NE(find("sideScreen"), nullptr);
        EXPECT_EQ(textOf("screenTitle"), title);
        // The screen covers the page: its back button sits where "next" is and must not
        // turn the page.
        tap("closeScreen");
        EXPECT_EQ(find("sideScreen"), nullptr);
        EXPECT_EQ(find("title"), nullptr);
        EXPECT_NE(find("speedGauge"), nullptr);
    }
    tap("next");
    EXPECT_EQ(textOf("title"), "实时数据");
}

// Back from a side screen lands on the page the operator opened it from, whichever page that
// was, with that page's own content.
TEST_F(SidePanelTest, BackFromASideScreenReturnsToThePageItWasOpenedFrom)
{
    launch();
    const QStringList contents{"speedGauge", "logCard", "value1", "listing"};
    for (int page = 0; page < 4; ++page) {
        const QString title = textOf("title");
        for (const char *entry : {"entry_casts", "entry_alarm_log", "entry_display_mode"}) {
            SCOPED_TRACE(std::to_string(page) + " " + entry);
            tap("addValue");
            ASSERT_TRUE(waitForPanelIn());
            tap(entry);
            ASSERT_TRUE(waitForPanelOut());
            ASSERT_NE(find("sideScreen"), nullptr);
            tap("closeScreen");
            settle(300);
            EXPECT_EQ(find("sideScreen"), nullptr);
            EXPECT_EQ(textOf("title"), title);
            EXPECT_NE(find(contents[page]), nullptr) << contents[page].toStdString();
        }
        tap("next");
    }
}

} // namespace
} // namespace kestrow::testing
