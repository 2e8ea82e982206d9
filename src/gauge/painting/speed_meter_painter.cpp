// The dial and what moves on it: ring, ticks and labels, arc, needle and hub.
#include "gauge/painting/speed_meter_painter.h"

#include "gauge/painting/gauge_device_image.h"
#include "gauge/speed_meter_style.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <utility>

namespace kestrow::detail {
namespace {

QRectF squareAround(QPointF centre, double r)
{
    return gauge::squareAround(centre, r);
}

} // namespace

void drawTextAt(QPainter &canvas, QPointF topLeft, const QString &text, const QFontMetricsF &fm)
{
    // QPainter places text by its baseline, so the ascent is added to make topLeft the top of the
    // line.
    canvas.drawText(QPointF(topLeft.x(), topLeft.y() + fm.ascent()), text);
}

// The look's palette is dereferenced while drawing, so it has to be set and alive whenever a paint
// method runs.
SpeedometerPainter::SpeedometerPainter(double speed, double maxValue, QString label,
                                       double startAngle, double sweepAngle, SpeedometerLook look)
    : m_speed(speed)
    , m_maxValue(maxValue)
    , m_label(std::move(label))
    , m_startAngle(startAngle)
    , m_sweepAngle(sweepAngle)
    , m_look(std::move(look))
{}

// Call order is stacking order: the arc covers the ring, the hub hides the needle's base, and the
// speed text ends up on top. The save and restore around it keep pens, brushes, fonts and hints
// from leaking to the caller.
void SpeedometerPainter::paint(QPainter &canvas, QSizeF size) const
{
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    // The radius follows the width alone, and the height just moves the centre: a width of 200
    // gives 85.
    const double radius = gauge::dialRadius(size.width());
    canvas.save();
    canvas.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    drawFace(canvas, centre, radius);
    drawProgressArc(canvas, centre, radius);
    drawPeakMark(canvas, centre, radius);
    drawNeedle(canvas, centre, radius);
    drawCenterHub(canvas, centre);
    drawSpeedText(canvas, centre);
    canvas.restore();
}

// Derives centre and radius from size the same way paint does. The two must stay in step, or a
// dial painted separately no longer lines up with the arc and needle.
void SpeedometerPainter::paintDial(QPainter &canvas, QSizeF size) const
{
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    const double radius = gauge::dialRadius(size.width());
    canvas.save();
    canvas.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    drawFace(canvas, centre, radius);
    drawUnitLabel(canvas, centre);
    canvas.restore();
}

// What does not move: the ring, the ticks with their labels and the limit bands.
void SpeedometerPainter::drawFace(QPainter &canvas, QPointF centre, double radius) const
{
    // Later parts lie over earlier ones, so ticks stay visible on the ring and the bands go over
    // both.
    drawBackgroundRing(canvas, centre, radius);
    drawTicksAndLabels(canvas, centre, radius);
    drawLimitBands(canvas, centre, radius);
}

// Uses size just for the centre: the hub's radii are constants and don't grow with the dial.
void SpeedometerPainter::paintHub(QPainter &canvas, QSizeF size) const
{
    canvas.save();
    canvas.setRenderHints(QPainter::Antialiasing);
    drawCenterHub(canvas, QPointF(size.width() / 2.0, size.height() / 2.0));
    canvas.restore();
}

void SpeedometerPainter::drawBackgroundRing(QPainter &canvas, QPointF centre, double radius) const
{
    // Runs left to right across the ring's centre line. The half of the stroke lying beyond it
    // takes the end colours, since Qt pads gradients by default.
    QLinearGradient gradient(centre.x() - radius, centre.y(), centre.x() + radius, centre.y());
    gradient.setColorAt(0.0, QColor::fromRgba(m_look.palette->ringLeft));
    gradient.setColorAt(1.0, QColor::fromRgba(m_look.palette->ringRight));
    canvas.setPen(QPen(QBrush(gradient), kRingWidth, Qt::SolidLine, Qt::FlatCap));
    canvas.setBrush(Qt::NoBrush);
    // Qt's arc angles run counter-clockwise, the scale's clockwise: negate both.
    const QRectF square = squareAround(centre, radius);
    QPainterPath path;
    // Moves to the arc's start first; otherwise arcTo would join it with a line from the path's
    // origin. The scale's -225 negated is 225, the same direction as -135. These angles are fixed
    // and ignore m_startAngle and m_sweepAngle.
    path.arcMoveTo(square, -135.0);
    path.arcTo(square, -135.0, -270.0);
    canvas.drawPath(path);
}

void SpeedometerPainter::drawTicksAndLabels(QPainter &canvas, QPointF centre, double radius) const
{
    // Measured once for the whole loop. The canvas must use this same font, or the centring below
    // would be off.
    const QFont font = textFont(16, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    canvas.setFont(font);
    // Of the 45 ticks, 0, 4, 8 and so on up to 44 are major, which makes 12 labels.
    for (int i = 0; i < gauge::kTickCount; ++i) {
        const bool major = gauge::isMajorTick(i);
        const double angle = gauge::tickAngle(i);
        // Lengths are fractions of the radius and scale with the dial, unlike kLabelInset below,
        // which is added as a plain distance.
        const double length = (major ? kMajorTickLength : kMinorTickLength) * radius;
        canvas.setPen(
            QPen(QColor::fromRgba(major ? m_look.palette->majorTick : m_look.palette->minorTick),
                 major ? kMajorTickWidth : kMinorTickWidth, Qt::SolidLine, Qt::RoundCap));
        // Ticks grow inwards: the outer end is on the scale's circle for both kinds, and the inner
        // end varies.
        canvas.drawLine(gauge::pointAt(centre, radius - length, angle),
                        gauge::pointAt(centre, radius, angle));
        if (!major)
            continue;
        const QString text = gauge::tickLabelText(i, m_maxValue);
        const double w = metrics.horizontalAdvance(text);
        const double h = metrics.height();
        // The label's centre lies on the tick's own ray, kLabelInset further in than the tick's
        // inner end.
        const QPointF at =
            gauge::pointAt(centre, radius - kMajorTickLength * radius - kLabelInset, angle);
        // With the origin at the label's centre, half the width and height give its corner.
        // Without the restore, the translations would add up from label to label.
        canvas.save();
        canvas.translate(at);
        canvas.setPen(QColor::fromRgba(m_look.palette->tickLabel));
        drawTextAt(canvas, QPointF(-w / 2.0, -h / 2.0), text, metrics);
        canvas.restore();
    }
}

void SpeedometerPainter::drawProgressArc(QPainter &canvas, QPointF centre, double radius) const
{
    // Limited to 0 to 1, so 150 on a scale of 100 fills the arc and no more; a NaN speed draws
    // none.
    const double fraction = gauge::scaleFraction(m_speed, m_maxValue);
    if (fraction <= 0.0)
        return; // an arc of no sweep is a lone point: nothing to stroke
    // Measured from the dial's centre, so position 1.0 falls on the middle of the stroke: its
    // inner half blends from arcMiddle towards arcOuter, and its outer half is plain arcOuter.
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0.0, color(m_look.palette->arcInner));
    gradient.setColorAt(0.5, color(m_look.palette->arcMiddle));
    gradient.setColorAt(1.0, color(m_look.palette->arcOuter));
    canvas.setPen(QPen(QBrush(gradient), kArcWidth, Qt::SolidLine, Qt::RoundCap));
    canvas.setBrush(Qt::NoBrush);
    const QRectF square = squareAround(centre, radius);
    QPainterPath path;
    path.arcMoveTo(square, -m_startAngle);
    // Negated for Qt's counter-clockwise angles: start -225, sweep 270 and fraction 0.5 run from
    // 225 by -135 to 90, straight up.
    path.arcTo(square, -m_startAngle, -fraction * m_sweepAngle);
    canvas.drawPath(path);
}

void SpeedometerPainter::drawNeedle(QPainter &canvas, QPointF centre, double radius) const
{
    // Can leave the scale, unlike the arc: 110 of 100 with the default angles gives -225 + 297 =
    // 72, which is 27 degrees past the end.
    const double angle = gauge::needleAngle(m_speed, m_maxValue, m_startAngle, m_sweepAngle);
    const double halfBase = kNeedleHalfBase * radius;
    const double tip = kNeedleTip * radius;
    // A triangle whose base runs through the dial's centre, halfBase to each side at right angles
    // to the pointing direction.
    QPainterPath needle;
    needle.moveTo(gauge::pointAt(centre, halfBase, angle + 90.0));
    needle.lineTo(gauge::pointAt(centre, tip, angle));
    needle.lineTo(gauge::pointAt(centre, halfBase, angle - 90.0));
    needle.closeSubpath();

    // A stale reading gets one flat colour in place of the gradient.
    if (m_look.stale)
        canvas.fillPath(needle, color(m_look.palette->needleLeft));
    else
        canvas.fillPath(needle, QBrush(needleGradient(*m_look.palette, centre, radius)));

    // The shadow goes on top of the body, darkening it towards its lower right.
    const QPainterPath shadow = needle.translated(kShadowOffset);
    // The bounds are those of the moved path, and drawBlurred adds the blur's margin itself. Black
    // only marks coverage; the palette supplies the visible colour. Capturing by reference works
    // because the callback runs before drawBlurred returns.
    gauge::drawBlurred(canvas, shadow.boundingRect(), kNeedleShadowSigma, gauge::BlurStyle::Normal,
                       QColor::fromRgba(m_look.palette->shadow),
                       [&shadow](QPainter &mask) { mask.fillPath(shadow, Qt::black); });
}

void SpeedometerPainter::drawCenterHub(QPainter &canvas, QPointF centre) const
{
    // Outer style leaves the inside of this circle empty, so the halo adds just a soft fringe
    // around it.
    const QRectF halo = squareAround(centre, kHaloRadius);
    gauge::drawBlurred(canvas, halo, kHaloSigma, gauge::BlurStyle::Outer,
                       QColor::fromRgba(m_look.palette->halo), [&halo](QPainter &mask) {
                           // A new painter starts with a one-pixel pen, which would widen the mask
                           // beyond the halo's radius.
                           mask.setPen(Qt::NoPen);
                           mask.setBrush(Qt::black);
                           mask.drawEllipse(halo);
                       });

    QRadialGradient disc(centre, kDiscRadius);
    // The same colour at 0 and 0.5 keeps the disc flat up to half its radius, and the blend to the
    // rim fills the rest.
    disc.setColorAt(0.0, QColor::fromRgba(m_look.palette->discInner));
    disc.setColorAt(0.5, QColor::fromRgba(m_look.palette->discInner));
    disc.setColorAt(1.0, QColor::fromRgba(m_look.palette->discRim));
    // drawEllipse also strokes with the current pen, so one left from earlier drawing would
    // outline both the disc and the dot.
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(disc);
    canvas.drawEllipse(centre, kDiscRadius, kDiscRadius);
    // Drawn after the disc, which would otherwise cover it.
    canvas.setBrush(color(m_look.palette->dot));
    canvas.drawEllipse(centre, kDotRadius, kDotRadius);
}

} // namespace kestrow::detail
