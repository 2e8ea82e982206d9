/*
 * Keeps one rendered image per layer and draws it again while its inputs stay the same. On a
 * mismatch draw() stores the new key, renders the image in device pixels and counts the rendering;
 * either way the image is then drawn.
 */
#include "widgets/speed_meter_layer_cache.h"

#include "widgets/gauge_device_image.h"

#include <QPainter>

namespace kestrow::detail {

// Composition mode and opacity are not part of an entry's key, so they must be the plain ones.
bool SpeedometerLayerCache::canServe(const QPainter &canvas) {
    return canvas.deviceTransform().type() <= QTransform::TxScale &&
           canvas.compositionMode() == QPainter::CompositionMode_SourceOver &&
           canvas.opacity() >= 1.0;
}

void SpeedometerLayerCache::draw(QPainter &canvas, Layer layer, const QRectF &logicalBounds,
                                 double maxValue, const std::function<void(QPainter &)> &render) {
    Entry &entry = m_entries[static_cast<std::size_t>(layer)];
    const QTransform &transform = canvas.deviceTransform();
    const QImage::Format format = gauge::layerFormatFor(canvas);
    // The transform includes its translation, so a moved canvas renders again. What else render
    // depends on is not noticed.
    if (entry.image.isNull() || entry.bounds != logicalBounds || entry.maxValue != maxValue ||
        entry.transform != transform || entry.format != format) {
        entry.bounds = logicalBounds;
        entry.maxValue = maxValue;
        entry.transform = transform;
        entry.format = format;
        entry.deviceRect = gauge::deviceRectFor(canvas, logicalBounds);
        entry.image = gauge::renderDeviceImage(canvas, entry.deviceRect, format, render);
        ++m_renderCount;
    }
    gauge::drawDeviceImage(canvas, entry.deviceRect.topLeft(), entry.image);
}

} // namespace kestrow::detail
