/*
 * Carries drawing between logical coordinates and raw device pixels. A picture is rendered
 * off-screen under the canvas's own transform, then laid back with that transform cancelled out.
 * Both halves must use the same device rectangle's corner, or the picture shifts. drawBlurred
 * chains them, blurring in between.
 */
#include "gauge/painting/gauge_device_image.h"

#include <QTransform>

#include <cmath>

namespace kestrow::gauge {

QRect deviceRectFor(const QPainter &canvas, const QRectF &logicalBounds, int margin)
{
    // toAlignedRect rounds outwards, so partly covered edge pixels stay inside.
    const QRect rect = canvas.deviceTransform().mapRect(logicalBounds).toAlignedRect();
    return rect.adjusted(-margin, -margin, margin, margin);
}

double deviceScale(const QPainter &canvas)
{
    const QTransform &m = canvas.deviceTransform();
    // Root of the determinant's magnitude: rotation and mirroring don't change it, and scales of 2
    // by 8 give 4.
    return std::sqrt(std::abs(m.m11() * m.m22() - m.m12() * m.m21()));
}

QImage renderDeviceImage(const QPainter &canvas, const QRect &deviceRect, QImage::Format format,
                         const std::function<void(QPainter &)> &draw)
{
    QImage image(deviceRect.size(), format);
    image.fill(Qt::transparent);
    // An empty deviceRect gives a null image, on which no painter could be opened.
    if (image.isNull())
        return image;
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The left factor applies first: logical to device, then deviceRect's corner to (0, 0).
    painter.setTransform(canvas.deviceTransform() *
                         QTransform::fromTranslate(-deviceRect.x(), -deviceRect.y()));
    draw(painter);
    return image;
}

void drawDeviceImage(QPainter &canvas, QPoint deviceTopLeft, const QImage &image)
{
    // deviceTransform = worldTransform * rest (window, viewport, device pixel ratio); undo the
    // rest so that one world unit is one device pixel.
    const QTransform rest = canvas.worldTransform().inverted() * canvas.deviceTransform();
    canvas.save();
    // Image pixels move to their device position first; rest.inverted() then cancels what the
    // canvas applies after the world transform.
    canvas.setWorldTransform(QTransform::fromTranslate(deviceTopLeft.x(), deviceTopLeft.y()) *
                             rest.inverted());
    canvas.drawImage(QPointF(0, 0), image);
    canvas.restore();
}

void drawBlurred(QPainter &canvas, const QRectF &logicalBounds, double sigma, BlurStyle style,
                 QColor color, const std::function<void(QPainter &)> &draw)
{
    // The blur runs on device pixels: sigma 3 at scale 2 becomes 6, with a margin of 18 + 1.
    const double deviceSigma = sigma * deviceScale(canvas);
    const QRect rect = deviceRectFor(canvas, logicalBounds, blurRadius(deviceSigma) + 1);
    // Painting into 32-bit premultiplied is several times faster than into Alpha8.
    const QImage shape = renderDeviceImage(canvas, rect, QImage::Format_ARGB32_Premultiplied, draw);
    if (shape.isNull())
        return;
    drawDeviceImage(canvas, rect.topLeft(),
                    blurredShadow(shape, deviceSigma, style, color, layerFormatFor(canvas)));
}

QImage::Format layerFormatFor(const QPainter &canvas)
{
    // The device type is checked before the cast, since a canvas can also paint on something other
    // than a QImage.
    if (canvas.device() && canvas.device()->devType() == QInternal::Image) {
        const auto *image = static_cast<const QImage *>(canvas.device());
        if (image->format() == QImage::Format_RGBA8888_Premultiplied)
            return QImage::Format_RGBA8888_Premultiplied;
    }
    return QImage::Format_ARGB32_Premultiplied;
}

} // namespace kestrow::gauge
