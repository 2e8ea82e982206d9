#pragma once

#include "widgets/gauge_geometry.h"
#include "widgets/speed_meter_look.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace kestrow::detail {

class SpeedometerLayerCache;

/// Draws one dial gauge from its inputs: ring, ticks and labels, progress arc, needle with its
/// shadow, hub, and the value with its unit label, each layer over the ones before.
class SpeedometerPainter {
public:
    SpeedometerPainter(double speed, double maxValue, QString label,
                       double startAngle = gauge::kStartAngle,
                       double sweepAngle = gauge::kSweepAngle, SpeedometerLook look = {});

    /// Draws every layer from scratch into an area of the given logical size.
    void paint(QPainter &canvas, QSizeF size) const;

    /// The same picture, taking the layers that depend only on the size, maxValue and the
    /// device scale (ring, ticks, labels, hub) from the cache, drawing them there when missing.
    void paint(QPainter &canvas, QSizeF size, SpeedometerLayerCache &cache) const;

    /// A new painter always repaints, whatever its inputs.
    bool shouldRepaint(const SpeedometerPainter &) const { return true; }

private:
    void drawBackgroundRing(QPainter &canvas, QPointF centre, double radius) const;
    void drawTicksAndLabels(QPainter &canvas, QPointF centre, double radius) const;
    void drawLimitBands(QPainter &canvas, QPointF centre, double radius) const;
    void drawPeakMark(QPainter &canvas, QPointF centre, double radius) const;
    void drawProgressArc(QPainter &canvas, QPointF centre, double radius) const;
    void drawNeedle(QPainter &canvas, QPointF centre, double radius,
                    SpeedometerLayerCache *cache = nullptr) const;
    void drawCenterHub(QPainter &canvas, QPointF centre) const;
    void drawSpeedText(QPainter &canvas, QPointF centre,
                       SpeedometerLayerCache *cache = nullptr) const;

    /// The colour of a coloured element: grey while stale.
    QColor color(QRgb normal) const;
    QColor valueColor() const;

    double m_speed;
    double m_maxValue;
    QString m_label;
    double m_startAngle;
    double m_sweepAngle;
    SpeedometerLook m_look;
};

} // namespace kestrow::detail
