// Where the gauge puts its texts, read back from the picture: the ink of each text must sit
// where its laid-out box puts it.
#include "gauge/dial_480.h"
#include "gauge/gauge_geometry.h"
#include "gauge/painting/speed_meter_painter.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace kestrow::detail {
namespace {

// Ink is counted above a threshold and the tight box is the font's estimate: each may be off by
// about a pixel, far less than any mistake in the layout would move a text.
constexpr double kTolerance = 2.5;

QImage render(double value, double maxValue, const QString &label, const SpeedometerLook &look = {})
{
    QImage image(480, 480, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SpeedometerPainter(value, maxValue, label, gauge::kStartAngle, gauge::kSweepAngle, look)
        .paint(painter, QSizeF(480, 480));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The bounding box of pixels in area that match, counting only clearly inked ones.
template<typename Match>
QRectF inkIn(const QImage &image, QRect area, Match match)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (match(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return QRectF(box);
}

bool isTextBlue(QRgb c)
{
    return qAlpha(c) > 128 && qBlue(c) > 200 && qRed(c) < 140;
}

bool isLabelInk(QRgb c)
{
    return qAlpha(c) > 40 && qRed(c) < 20 && qGreen(c) < 20 && qBlue(c) < 20;
}

// Where the ink of text laid out with its box's top-left at topLeft should be.
QRectF expectedInk(const QFont &font, const QString &text, QPointF topLeft)
{
    const QFontMetricsF metrics(font);
    return metrics.tightBoundingRect(text).translated(topLeft + QPointF(0, metrics.ascent()));
}

void expectNear(const QRectF &ink, const QRectF &expected)
{
    EXPECT_NEAR(ink.left(), expected.left(), kTolerance);
    EXPECT_NEAR(ink.right(), expected.right(), kTolerance);
    EXPECT_NEAR(ink.top(), expected.top(), kTolerance);
    EXPECT_NEAR(ink.bottom(), expected.bottom(), kTolerance);
}

// The needle points up at half scale, clear of the texts below the hub.
TEST(SpeedometerTextPlace, ValueCentredBelowTheHubAndTheLabelUnderIt)
{
    for (const auto &[value, label] : {std::pair{5500.0, QStringLiteral("SPD km/h")},
                                       std::pair{2750.9, QStringLiteral("TEN kg")}}) {
        SCOPED_TRACE(label.toStdString());
        const double maxValue = value < 3000 ? 5500 : 11000;
        const QImage image = render(value, maxValue, label);
        const QFont valueFont = textFont(48, QFont::Bold);
        const QFontMetricsF valueMetrics(valueFont);
        const QString text = gauge::valueText(value);
        const double w1 = valueMetrics.horizontalAdvance(text);
        const double h1 = valueMetrics.height();
        const QPointF valueAt(kCentre.x() - w1 / 2, kCentre.y() - h1 / 2 + 72);
        const QRectF valueInk =
            inkIn(image, QRect(100, 250, 280, int(valueAt.y() + h1) - 250), isTextBlue);
        expectNear(valueInk, expectedInk(valueFont, text, valueAt));

        const QFont labelFont = textFont(16, QFont::Normal);
        const double w2 = QFontMetricsF(labelFont).horizontalAdvance(label);
        const QPointF labelAt(kCentre.x() - w2 / 2, kCentre.y() + h1 / 2 + 72);
        const QRectF labelInk = inkIn(image, QRect(100, int(labelAt.y()), 280, 40), isTextBlue);
        expectNear(labelInk, expectedInk(labelFont, label, labelAt));
    }
}

bool isAlarmRed(QRgb c)
{
    return qAlpha(c) > 128 && qRed(c) > 160 && qGreen(c) < 90 && qBlue(c) < 90;
}

// Past the end the painter draws the needle at the end but writes the true value, and the red
// mark sits centred right under the unit label.
TEST(SpeedometerTextPlace, PastTheEndTheTrueValueAndTheMarkUnderTheLabel)
{
    SpeedometerLook look;
    look.overRangeValue = 7000;
    const QString label = QStringLiteral("TEN kg");
    const QImage image = render(5500, 5500, label, look);
    const QFont valueFont = textFont(48, QFont::Bold);
    const QFontMetricsF valueMetrics(valueFont);
    const QString text = QStringLiteral("7000");
    const double h1 = valueMetrics.height();
    const QPointF valueAt(kCentre.x() - valueMetrics.horizontalAdvance(text) / 2,
                          kCentre.y() - h1 / 2 + 72);
    const QRectF valueInk =
        inkIn(image, QRect(100, 250, 280, int(valueAt.y() + h1) - 250), isTextBlue);
    expectNear(valueInk, expectedInk(valueFont, text, valueAt));

    const QFontMetricsF labelMetrics(textFont(16, QFont::Normal));
    const double markTop = kCentre.y() + h1 / 2 + 72 + labelMetrics.height();
    const QRectF markInk = inkIn(image, QRect(100, int(markTop) - 4, 280, 40), isAlarmRed);
    const QFont markFont = overRangeFont();
    const double markWidth = QFontMetricsF(markFont).horizontalAdvance(overRangeText());
    expectNear(markInk, expectedInk(markFont, overRangeText(),
                                    QPointF(kCentre.x() - markWidth / 2, markTop)));

    // Within the scale: no mark at all.
    const QImage inside = render(5400, 5500, label);
    EXPECT_TRUE(inkIn(inside, QRect(0, int(markTop) - 4, 480, 40), isAlarmRed).isEmpty());
}

struct TickCase {
    int tick;
    const char *text;
};

void PrintTo(const TickCase &c, std::ostream *os)
{
    *os << c.text;
}

class SpeedometerTickLabelPlace : public ::testing::TestWithParam<TickCase> {};

TEST_P(SpeedometerTickLabelPlace, BoxIsCentredOnItsPointInsideTheTicks)
{
    // The needle points right, away from every label tested, so its shadow isn't read as ink.
    const QImage image = render(9350, 11000, QStringLiteral("SPD km/h"));
    const QString text = QString::fromLatin1(GetParam().text);
    ASSERT_EQ(gauge::tickLabelText(GetParam().tick, 11000), text);
    const QPointF at =
        gauge::pointAt(kCentre, kRadius * 0.85 - 22, gauge::tickAngle(GetParam().tick));
    const QFont font = textFont(16, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QPointF topLeft(at.x() - metrics.horizontalAdvance(text) / 2,
                          at.y() - metrics.height() / 2);
    const QRect area = QRectF(at - QPointF(40, 20), QSizeF(80, 40)).toRect();
    expectNear(inkIn(image, area, isLabelInk), expectedInk(font, text, topLeft));
}

INSTANTIATE_TEST_SUITE_P(Table, SpeedometerTickLabelPlace,
                         ::testing::Values(TickCase{0, "0"}, TickCase{8, "2000"},
                                           TickCase{20, "5000"}, TickCase{32, "8000"},
                                           TickCase{44, "11000"}),
                         [](const auto &param) { return std::to_string(param.param.tick); });

} // namespace
} // namespace kestrow::detail
