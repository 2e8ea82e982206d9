// The painter's texts: the fonts, the value with its shadow, the unit label under it and the
// mark shown while the value is past the scale's end.
#include "gauge/painting/gauge_device_image.h"
#include "gauge/painting/speed_meter_painter.h"
#include "gauge/speed_meter_style.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace kestrow::detail {

QFont textFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont overRangeFont()
{
    // The platform's default font may have no Chinese glyphs; the screens' face has.
    QFont font = textFont(kOverRangePixelSize, QFont::Bold);
    font.setFamilies({QStringLiteral("NotoSansSC"), font.family()});
    return font;
}

QString overRangeText()
{
    return QStringLiteral("超量程");
}

void SpeedometerPainter::drawSpeedText(QPainter &canvas, QPointF centre) const
{
    // Past the scale's end the needle stops, but the number still tells the true value.
    const QString value = gauge::valueText(m_look.overRange() ? m_look.overRangeValue : m_speed);
    const QFont valueFont = textFont(48, QFont::Bold);
    const QFontMetricsF valueMetrics(valueFont);
    const double w1 = valueMetrics.horizontalAdvance(value);
    const double h1 = valueMetrics.height();
    const QPointF valueAt(centre.x() - w1 / 2.0, centre.y() - h1 / 2.0 + kTextDrop);

    const QPointF shadowAt = valueAt + kShadowOffset;
    gauge::drawBlurred(canvas, QRectF(shadowAt, QSizeF(w1, h1)), kTextShadowSigma,
                       gauge::BlurStyle::Normal, QColor::fromRgba(m_look.palette->shadow),
                       [&](QPainter &mask) {
                           mask.setFont(valueFont);
                           mask.setPen(Qt::black);
                           drawTextAt(mask, shadowAt, value, valueMetrics);
                       });
    canvas.setFont(valueFont);
    canvas.setPen(valueColor());
    drawTextAt(canvas, valueAt, value, valueMetrics);
    drawUnitLabel(canvas, centre);
}

void SpeedometerPainter::drawUnitLabel(QPainter &canvas, QPointF centre) const
{
    const double h1 = QFontMetricsF(textFont(48, QFont::Bold)).height();
    const QFont labelFont = textFont(16, QFont::Normal);
    const QFontMetricsF labelMetrics(labelFont);
    const double w2 = labelMetrics.horizontalAdvance(m_label);
    // Placed by the value's height, not its own: its top meets the value's bottom.
    const QPointF labelAt(centre.x() - w2 / 2.0, centre.y() + h1 / 2.0 + kTextDrop);
    if (m_look.overRange())
        drawOverRangeMark(canvas, QPointF(centre.x(), labelAt.y() + labelMetrics.height()));
    canvas.setFont(labelFont);
    canvas.setPen(color(m_look.palette->gaugeValue));
    drawTextAt(canvas, labelAt, m_label, labelMetrics);
}

void SpeedometerPainter::drawOverRangeMark(QPainter &canvas, QPointF topCentre) const
{
    const QFont font = overRangeFont();
    const QFontMetricsF metrics(font);
    const QString text = overRangeText();
    // Filled as outlines: the same coverage on the dial's transparent texture as on an opaque
    // canvas, where glyph rendering would blend its many edges differently.
    QPainterPath outline;
    outline.addText(topCentre.x() - metrics.horizontalAdvance(text) / 2.0,
                    topCentre.y() + metrics.ascent(), font, text);
    canvas.fillPath(outline, color(m_look.palette->alarm));
}

} // namespace kestrow::detail
