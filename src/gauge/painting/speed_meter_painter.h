#pragma once

#include "gauge/gauge_geometry.h"
#include "gauge/speed_meter_look.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPointF>
#include <QSizeF>
#include <QString>

class QFontMetricsF;
class QPainter;

namespace kestrow::detail {

/// The platform's default font: the gauge's texts name no family, and the screens' theme font
/// stays out.
QFont textFont(int pixelSize, QFont::Weight weight);

/// The font and text of the mark under the unit label while the value is past the scale's end.
QFont overRangeFont();
QString overRangeText();

/// Draws text with its box's top-left corner at topLeft.
void drawTextAt(QPainter &canvas, QPointF topLeft, const QString &text, const QFontMetricsF &fm);

/// Where the needle turns on its shadow's sprite, in the sprite's device pixels.
QPoint needleShadowPivot(double radius, double scale);
/// The needle's blurred shadow pointing right (angle 0), at a device scale.
QImage needleShadowSprite(const palette::Palette &colours, double radius, double scale,
                          QImage::Format format);
/// The needle's fill: its colour follows the screen x alone.
QLinearGradient needleGradient(const palette::Palette &colours, QPointF centre, double radius);

/// Draws one dial gauge from its inputs: ring, ticks and labels, progress arc, needle with its
/// shadow, hub, and the value with its unit label, each layer over the ones before.
class SpeedometerPainter {
public:
    SpeedometerPainter(double speed, double maxValue, QString label,
                       double startAngle = gauge::kStartAngle,
                       double sweepAngle = gauge::kSweepAngle, SpeedometerLook look = {});

    /// Draws every layer from scratch into an area of the given logical size.
    void paint(QPainter &canvas, QSizeF size) const;

    /// The layers that stay while the value moves, which the needle never covers: ring,
    /// ticks and labels, limit bands and the unit label.
    void paintDial(QPainter &canvas, QSizeF size) const;
    /// The hub alone, drawn over the needle.
    void paintHub(QPainter &canvas, QSizeF size) const;

    /// The colour of a coloured element: grey while stale.
    QColor color(QRgb normal) const;
    /// The value number's colour.
    QColor valueColor() const;

private:
    void drawFace(QPainter &canvas, QPointF centre, double radius) const;
    void drawBackgroundRing(QPainter &canvas, QPointF centre, double radius) const;
    void drawTicksAndLabels(QPainter &canvas, QPointF centre, double radius) const;
    void drawLimitBands(QPainter &canvas, QPointF centre, double radius) const;
    void drawPeakMark(QPainter &canvas, QPointF centre, double radius) const;
    void drawProgressArc(QPainter &canvas, QPointF centre, double radius) const;
    void drawNeedle(QPainter &canvas, QPointF centre, double radius) const;
    void drawCenterHub(QPainter &canvas, QPointF centre) const;
    void drawSpeedText(QPainter &canvas, QPointF centre) const;
    void drawUnitLabel(QPainter &canvas, QPointF centre) const;
    void drawOverRangeMark(QPainter &canvas, QPointF topCentre) const;

    double m_speed;
    double m_maxValue;
    QString m_label;
    double m_startAngle;
    double m_sweepAngle;
    SpeedometerLook m_look;
};

} // namespace kestrow::detail
