#include "app_fixture.h"

#include "gateway/winch_provider.h"

#include <QImage>
#include <QMetaObject>

#include <algorithm>
#include <cstdlib>

namespace kestrow::testing {
namespace {

using ScreenDetailsTest = AppFixture;

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// A gateway line of about `length` characters whose text form is easy to recognise.
QByteArray longMessage(int n, int length)
{
    QByteArray words;
    while (words.size() < length)
        words += "word" + QByteArray::number(n) + " ";
    return R"({"evt":"log","n":)" + QByteArray::number(n) + R"(,"text":")" + words + "\"}\n";
}

int distance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

QQuickItem *itemAt(QQuickItem *list, qreal x, qreal y)
{
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(list, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(qreal, x),
                              Q_ARG(qreal, y));
    return item;
}

QString rowText(QQuickItem *row)
{
    for (QQuickItem *child : row->childItems())
        if (child->objectName() == QLatin1String("rowTitle"))
            return child->property("text").toString();
    return {};
}

TEST_F(ScreenDetailsTest, LogPageKeepsAScrolledListInPlaceAndWrapsLongLines)
{
    launch();
    tap("next");
    QByteArray lines;
    for (int n = 1; n <= 11; ++n)
        lines += longMessage(n, 400);
    gatewaySend(lines);
    QQuickItem *list = find("rows");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(processEventsUntil([&] {
        const QQuickItem *top = itemAt(list, 10, list->property("contentY").toReal() + 1);
        return top && rowText(const_cast<QQuickItem *>(top)).contains("word11");
    }));
    settle();

    // A long line wraps onto further lines of a taller row; nothing is cut off.
    QQuickItem *topRow = itemAt(list, 10, list->property("contentY").toReal() + 1);
    ASSERT_NE(topRow, nullptr);
    for (QQuickItem *title : findAll("rowTitle")) {
        if (!title->property("text").toString().contains("word11"))
            continue;
        EXPECT_GE(title->property("lineCount").toInt(), 3);
        EXPECT_FALSE(title->property("truncated").toBool());
        EXPECT_GT(title->parentItem()->height(), 3 * 18);
    }

    // At the top, a new message comes in as the first row.
    gatewaySend(longMessage(12, 40));
    ASSERT_TRUE(processEventsUntil([&] {
        QQuickItem *top = itemAt(list, 10, list->property("contentY").toReal() + 1);
        return top && rowText(top).contains("word12");
    }));

    // The operator scrolls down; a row in the middle of the view is where their eyes are.
    const qreal height = list->height();
    ASSERT_GT(list->property("contentHeight").toReal(), height + 400);
    list->setProperty("contentY", list->property("contentY").toReal() + 400);
    settle();
    QQuickItem *watched = itemAt(list, 10, list->property("contentY").toReal() + height / 2);
    ASSERT_NE(watched, nullptr);
    const QString watchedText = rowText(watched);
    const qreal watchedY = sceneRect(watched).y();

    gatewaySend(longMessage(13, 40));
    // The new row lies above the view, so it is not built: wait for the record instead.
    ASSERT_TRUE(processEventsUntil(
        [&] { return registry().read(winchDataProvider).logs.last().contains("word13"); }));
    settle();
    QQuickItem *nowThere = itemAt(list, 10, list->property("contentY").toReal() + height / 2);
    ASSERT_NE(nowThere, nullptr);
    EXPECT_EQ(rowText(nowThere), watchedText);
    EXPECT_EQ(sceneRect(nowThere).y(), watchedY);
}

TEST_F(ScreenDetailsTest, KeypadPanelCastsItsShadowAboveItsTopEdge)
{
    launch();
    tap("next");
    tap("next");
    tap("value1");
    ASSERT_TRUE(waitForHeight("keypadPanel", 100));
    settle();
    const QRectF panel = sceneRect(find("keypadPanel"));
    const QImage shot = window()->grabWindow();
    const int x = 300;
    const auto lightness = [&](qreal above) {
        return shot.pixelColor(x, static_cast<int>(panel.top() - above)).lightness();
    };
    const int background = lightness(40);
    EXPECT_EQ(shot.pixelColor(x, static_cast<int>(panel.top() - 40)), QColor(0xFA, 0xFA, 0xFA));
    // Darkest next to the edge, fading out upwards, gone well above it.
    EXPECT_LT(lightness(1), background - 30);
    EXPECT_LT(lightness(1), lightness(6));
    EXPECT_LT(lightness(6), lightness(11));
    EXPECT_EQ(lightness(16), background);
    // The panel itself keeps its own light grey.
    EXPECT_EQ(shot.pixelColor(x, static_cast<int>(panel.top() + 2)), QColor(0xEE, 0xEE, 0xEE));
}

TEST_F(ScreenDetailsTest, CircularButtonsSitTwelveFromTheEdgesAndTwelveApart)
{
    launch();
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        QRectF edge[3];
        const char *names[3] = {"next", "sendTest1", "addValue"};
        const QImage shot = window()->grabWindow();
        for (int i = 0; i < 3; ++i) {
            QQuickItem *button = find(names[i]);
            ASSERT_NE(button, nullptr);
            // The visible edge is the button's background, wherever the style draws it.
            auto *background = button->property("background").value<QQuickItem *>();
            ASSERT_NE(background, nullptr);
            edge[i] = sceneRect(background);
            // Pixels agree: the fill starts at the edge and not before it.
            const int y = static_cast<int>(edge[i].center().y());
            const QColor fill = shot.pixelColor(static_cast<int>(edge[i].left()) + 3, y);
            EXPECT_LT(distance(fill, shot.pixelColor(static_cast<int>(edge[i].right()) - 4, y)),
                      16);
            EXPECT_GT(distance(fill, shot.pixelColor(static_cast<int>(edge[i].left()) - 3, y)), 30);
            EXPECT_GT(distance(fill, shot.pixelColor(static_cast<int>(edge[i].right()) + 3, y)),
                      30);
        }
        EXPECT_EQ(edge[0].left(), 12);
        EXPECT_EQ(edge[0].top(), 12);
        EXPECT_EQ(edge[1].top(), 12);
        EXPECT_EQ(edge[2].top(), 12);
        EXPECT_EQ(window()->width() - edge[2].right(), 12);
        EXPECT_EQ(edge[2].left() - edge[1].right(), 12);
        tap("next");
    }
}

} // namespace
} // namespace kestrow::testing
