/*
 * Draws a wire's use as bars for passes and a stepped line for tension, over one length axis but
 * with a separate vertical scale for each. The setters store a value, ask for a repaint and notify
 * only when it differs, and paint works from those stored values alone. It goes through the bins
 * twice: once to find both scales, then again to draw. Colours come through a pointer that the
 * palette subscription replaces.
 */
#include "wire/ui/wire_use_chart.h"

#include "core/constants.h"
#include "core/palette_provider.h"
#include "wire/wire_record.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestrow {
namespace {

QColor colour(palette::Argb argb)
{
    return QColor::fromRgba(argb);
}

} // namespace

// m_colours is declared before m_palette, so it already points at the current palette when the
// subscription is made.
WireUseChart::WireUseChart(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_colours(&currentPalette())
    , m_palette(followPalette([this](const palette::Palette &next) {
        // Only the address is kept, so the palette handed in must stay alive for as long as paint
        // may use it.
        m_colours = &next;
        update();
    }))
{
    setAntialiasing(true);
}

void WireUseChart::setBins(const QVariantList &bins)
{
    if (m_bins == bins)
        return;
    m_bins = bins;
    update();
    emit binsChanged();
}

void WireUseChart::setLength(double length)
{
    if (m_length == length)
        return;
    m_length = length;
    update();
    emit binsChanged();
}

void WireUseChart::setSwl(double swl)
{
    if (m_swl == swl)
        return;
    m_swl = swl;
    update();
    emit binsChanged();
}

void WireUseChart::paint(QPainter *painter)
{
    const palette::Palette &c = *m_colours;
    // Leaves margins of 56 left, 28 above, 16 right and 36 below for the labels. An item of 400 by
    // 200 gets a plot of 328 by 136.
    const QRectF area(56, 28, width() - 72, height() - 64);
    if (area.width() <= 0 || area.height() <= 0)
        return;
    QFont font(QStringLiteral("NotoSansSC"));
    font.setPixelSize(16);
    painter->setFont(font);
    painter->fillRect(boundingRect(), colour(c.card));
    painter->setPen(QPen(colour(c.divider), 1));
    painter->drawRect(area);

    // Starting at 1 avoids dividing by zero when there are no passes. Tension starts at SWL, so
    // the dashed line stays inside the plot: with SWL 1000 and a peak of 1250, the scale ends at
    // 1250 and the line sits at 80% of the height.
    int mostPasses = 1;
    double mostTension = m_swl;
    for (const QVariant &bin : m_bins) {
        const QVariantMap map = bin.toMap();
        mostPasses = std::max(mostPasses, map.value(QStringLiteral("passes")).toInt());
        mostTension = std::max(mostTension, map.value(QStringLiteral("maxTension")).toDouble());
    }
    // At least one bin long, so a length of zero still gives a finite scale.
    const double length = std::max(m_length, kWireUseBinMetres);
    const double perMetre = area.width() / length;

    QPainterPath tensionLine;
    for (const QVariant &bin : m_bins) {
        const QVariantMap map = bin.toMap();
        const double from = map.value(QStringLiteral("from")).toDouble();
        // Stops instead of skipping, which relies on the bins being in rising order of "from".
        if (from >= length)
            break;
        const double x = area.left() + from * perMetre;
        // Leaves half a pixel between bars but keeps each at least one pixel wide. With 10 m bins
        // on 328 pixels, 1000 m gives 2.78 wide bars, while 5000 m would give 0.156 and so gets 1.
        const double w = std::max(1.0, kWireUseBinMetres * perMetre - 0.5);
        const int passes = map.value(QStringLiteral("passes")).toInt();
        const double h = area.height() * passes / mostPasses;
        painter->fillRect(QRectF(x, area.bottom() - h, w, h), colour(c.speed));
        const double tension = map.value(QStringLiteral("maxTension")).toDouble();
        const double y = area.bottom() - area.height() * tension / std::max(mostTension, 1.0);
        // Each bin adds a level stretch as wide as its bar, and the line to the next bin's start
        // makes the step between them.
        if (tensionLine.isEmpty())
            tensionLine.moveTo(x, y);
        else
            tensionLine.lineTo(x, y);
        tensionLine.lineTo(x + w, y);
    }
    painter->setPen(QPen(colour(c.tension), 2));
    painter->drawPath(tensionLine);
    if (m_swl > 0) {
        const double y = area.bottom() - area.height() * m_swl / std::max(mostTension, 1.0);
        painter->setPen(QPen(colour(c.alarm), 1.5, Qt::DashLine));
        painter->drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter->drawText(QPointF(area.right() - 180, y - 6),
                          QStringLiteral("SWL %1 kg").arg(format(std::floor(m_swl))));
    }
    painter->setPen(colour(c.secondaryText));
    painter->drawText(QPointF(area.left(), area.bottom() + 22), QStringLiteral("0 m（外端）"));
    const QString end = format(std::round(length)) + QStringLiteral(" m");
    painter->drawText(QPointF(area.right() - 80, area.bottom() + 22), end);
    painter->setPen(colour(c.speed));
    painter->drawText(QPointF(area.left(), area.top() - 8),
                      QStringLiteral("过滑轮次数（最多 %1）").arg(mostPasses));
    painter->setPen(colour(c.tension));
    painter->drawText(QPointF(area.left() + 260, area.top() - 8), QStringLiteral("最大张力"));
}

} // namespace kestrow
