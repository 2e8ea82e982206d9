// The marks other parts of the screen add to the dial (limit bands, peak mark), the colours of
// the grey look, and the needle's shadow sprite that frames turn instead of blurring anew.
#include "gauge/painting/gaussian_blur.h"
#include "gauge/painting/speed_meter_painter.h"
#include "gauge/speed_meter_style.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestrow::detail {
namespace {

// The needle lies along the positive x axis with its pivot at the origin, in logical units, so the
// caller's painter alone decides the place and scale of the shape.
QPainterPath needleAtZero(double radius)
{
    QPainterPath needle;
    needle.moveTo(0.0, kNeedleHalfBase * radius);
    needle.lineTo(kNeedleTip * radius, 0.0);
    needle.lineTo(0.0, -kNeedleHalfBase * radius);
    needle.closeSubpath();
    return needle;
}

} // namespace

QLinearGradient needleGradient(const palette::Palette &colours, QPointF centre, double radius)
{
    const double tip = kNeedleTip * radius;
    // The gradient spans one needle length to each side of the centre, so a needle turned to any
    // angle stays inside it. Pointing straight up it gets the middle colour. Farther out the end
    // colours simply continue, since Qt pads gradients by default.
    QLinearGradient gradient(centre.x() - tip, centre.y(), centre.x() + tip, centre.y());
    gradient.setColorAt(0.0, QColor::fromRgba(colours.needleLeft));
    gradient.setColorAt(1.0, QColor::fromRgba(colours.needleRight));
    return gradient;
}

QPoint needleShadowPivot(double radius, double scale)
{
    // Room for the blur to spread, plus two pixels. As the needle begins at x = 0, this margin is
    // also the pivot's x, and needleShadowSprite reads it back from there, so the two must change
    // together.
    const int margin = gauge::blurRadius(kNeedleShadowSigma * scale) + 2;
    // The needle's pivot sits on a pixel corner of the sprite.
    return {margin, static_cast<int>(std::ceil(kNeedleHalfBase * radius * scale)) + margin};
}

QImage needleShadowSprite(const palette::Palette &colours, double radius, double scale,
                          QImage::Format format)
{
    const QPoint pivot = needleShadowPivot(radius, scale);
    const int margin = pivot.x();
    // The length gets a margin at both ends, and the height is twice the pivot's y, which keeps
    // the needle's axis in the middle. A scaled length of 80.5 with a margin of 10 makes 81 + 20 =
    // 101 pixels.
    QImage shape(static_cast<int>(std::ceil(kNeedleTip * radius * scale)) + 2 * margin,
                 2 * pivot.y(), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    QPainter painter(&shape);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pivot is already in device pixels, so the translation has to come before the scale.
    painter.translate(pivot);
    painter.scale(scale, scale);
    painter.fillPath(needleAtZero(radius), Qt::black);
    painter.end();
    return gauge::blurredShadow(shape, kNeedleShadowSigma * scale, gauge::BlurStyle::Normal,
                                QColor::fromRgba(colours.shadow), format);
}

void SpeedometerPainter::drawLimitBands(QPainter &canvas, QPointF centre, double radius) const
{
    // A pen strokes half its width to each side of the path, so this is the radius of the band's
    // middle.
    const double bandRadius = radius + kRingWidth / 2.0 + kBandGap + kBandWidth / 2.0;
    const QRectF square = gauge::squareAround(centre, bandRadius);
    for (const ScaleBand &band : limitBands(m_look, m_maxValue)) {
        canvas.setPen(QPen(color(band.color), kBandWidth, Qt::SolidLine, Qt::FlatCap));
        canvas.setBrush(Qt::NoBrush);
        // Bands are given as fractions of the sweep. With a start of 135 and a sweep of 270, a
        // band from 0.8 to 1 begins at 351 and spans 54 degrees. Qt counts arc angles
        // counter-clockwise and the gauge clockwise, hence the minus signs below.
        const double from = m_startAngle + band.from * m_sweepAngle;
        QPainterPath path;
        path.arcMoveTo(square, -from);
        path.arcTo(square, -from, -(band.to - band.from) * m_sweepAngle);
        canvas.drawPath(path);
    }
    // The mark crosses the ring and the band, so it reads as a line on the scale.
    if (m_look.markValue > 0.0 && m_look.markValue <= m_maxValue) {
        // A mark at zero, below it, past the scale's end or NaN never gets here.
        const double angle =
            gauge::needleAngle(m_look.markValue, m_maxValue, m_startAngle, m_sweepAngle);
        canvas.setPen(QPen(color(m_look.palette->alarm), kMarkWidth, Qt::SolidLine, Qt::FlatCap));
        canvas.drawLine(
            gauge::pointAt(centre, radius - kRingWidth / 2.0, angle),
            gauge::pointAt(centre, bandRadius + kBandWidth / 2.0 + kMarkOverhang, angle));
    }
}

void SpeedometerPainter::drawPeakMark(QPainter &canvas, QPointF centre, double radius) const
{
    // NaN or an infinity stands for no peak and leaves the dial without a mark.
    if (!std::isfinite(m_look.peakValue))
        return;
    const double angle = gauge::needleAngle(gauge::clampToScale(m_look.peakValue, m_maxValue),
                                            m_maxValue, m_startAngle, m_sweepAngle);
    const double tip = radius + kRingWidth / 2.0 + kPeakMarkGap;
    const double base = tip + kPeakMarkLength;
    // The half width as an angle seen from the centre, in degrees: a half width of 3 at a base
    // radius of 100 gives about 1.72. Both base corners are then turned by it, one each way.
    const double halfTurn = std::atan2(kPeakMarkHalfWidth, base) * 180.0 / M_PI;
    QPainterPath mark;
    mark.moveTo(gauge::pointAt(centre, tip, angle));
    mark.lineTo(gauge::pointAt(centre, base, angle + halfTurn));
    mark.lineTo(gauge::pointAt(centre, base, angle - halfTurn));
    mark.closeSubpath();
    // While stale, color() ignores its argument and returns the grey. The gradient doesn't pass
    // through color(), so it needs its own branch.
    if (m_look.stale)
        canvas.fillPath(mark, color(m_look.palette->needleLeft));
    else
        canvas.fillPath(mark, QBrush(needleGradient(*m_look.palette, centre, radius)));
}

QColor SpeedometerPainter::color(QRgb normal) const
{
    return QColor::fromRgba(m_look.stale ? m_look.palette->stale : normal);
}

QColor SpeedometerPainter::valueColor() const
{
    // An invalid or fully transparent colour counts as not set and falls back to the palette's.
    if (m_look.stale || !m_look.valueColor.isValid() || m_look.valueColor.alpha() == 0)
        return color(m_look.palette->gaugeValue);
    return m_look.valueColor;
}

} // namespace kestrow::detail
