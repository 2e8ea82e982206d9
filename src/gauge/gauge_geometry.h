#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

namespace kestrow::gauge {

/// Angle of the scale's zero and the angle the full scale covers, in degrees (clockwise on
/// screen, 0 pointing right).
inline constexpr double kStartAngle = -225.0;
inline constexpr double kSweepAngle = 270.0;
/// Number of tick marks, both ends included; every fourth one is major and labelled.
inline constexpr int kTickCount = 45;
inline constexpr int kMajorTickEvery = 4;

/// The value the gauge shows for an input: below 0 (and -0.0) gives 0, above maxValue or NaN
/// gives maxValue.
double clampToScale(double value, double maxValue);

/// value / maxValue limited to 0 to 1: how far the progress arc reaches.
double scaleFraction(double value, double maxValue);

/// The needle's direction in degrees; deliberately not clamped to the scale.
double needleAngle(double value, double maxValue, double startAngle = kStartAngle,
                   double sweepAngle = kSweepAngle);

/// Direction of tick i (0 to 44) in degrees.
double tickAngle(int tick);

/// True for the ticks that carry a label (every fourth, from the first).
bool isMajorTick(int tick);

/// Radius of the scale's circle for a drawing area of the given width.
double dialRadius(double width);

/// The square of side 2r centred on centre.
QRectF squareAround(QPointF centre, double r);

/// The point at a distance and angle (degrees, clockwise on screen) from a centre.
QPointF pointAt(QPointF centre, double distance, double angleDegrees);

/// Text of the label at major tick i: (i / 4) times maxValue / 11, both truncated to integers.
QString tickLabelText(int tick, double maxValue);

/// The large number in the middle: the value truncated toward zero, in plain digits.
QString valueText(double value);

} // namespace kestrow::gauge
