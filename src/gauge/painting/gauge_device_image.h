#pragma once

#include "gauge/painting/gaussian_blur.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>

#include <functional>

namespace kestrow::gauge {

/// Images laid 1:1 on the canvas's device pixels, so that pictures drawn off-screen land exactly
/// where direct drawing would have put them, at any device pixel ratio.

/// The device-pixel rectangle covering logicalBounds on the canvas, grown by margin pixels.
QRect deviceRectFor(const QPainter &canvas, const QRectF &logicalBounds, int margin = 0);

/// The canvas's linear scale (1 at device pixel ratio 1).
double deviceScale(const QPainter &canvas);

/// A transparent image of deviceRect's size in the given format, with a painter set up so that
/// the canvas's logical coordinates map onto it as they map onto the canvas; draw runs with it.
QImage renderDeviceImage(const QPainter &canvas, const QRect &deviceRect, QImage::Format format,
                         const std::function<void(QPainter &)> &draw);

/// Draws an image with its pixels on the canvas's device pixels, top-left at deviceTopLeft.
void drawDeviceImage(QPainter &canvas, QPoint deviceTopLeft, const QImage &image);

/// Draws a one-colour shape through a Gaussian blur mask: draw paints the shape's coverage
/// (any opaque colour) in logical coordinates within logicalBounds; sigma is in logical pixels.
void drawBlurred(QPainter &canvas, const QRectF &logicalBounds, double sigma, BlurStyle style,
                 QColor color, const std::function<void(QPainter &)> &draw);

/// The premultiplied 32-bit format to cache layers in for this canvas: the canvas image's own
/// when it has one, so cached and direct drawing rasterise alike.
QImage::Format layerFormatFor(const QPainter &canvas);

} // namespace kestrow::gauge
