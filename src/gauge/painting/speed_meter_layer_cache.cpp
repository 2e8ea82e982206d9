/*
 * Replays rendered layer pictures while their inputs stay equal. draw compares the stored key,
 * renders again through the callback on a mismatch, then lays the image on the canvas; sprite does
 * the same but leaves placing the picture to its caller. Colours are not part of a key, so
 * usePalette has to run before drawing in another look.
 */
#include "gauge/painting/speed_meter_layer_cache.h"

#include "gauge/painting/gauge_device_image.h"

#include <QPainter>

namespace kestrow::detail {

bool SpeedometerLayerCache::canServe(const QPainter &canvas)
{
    // Relies on QTransform's ordering of types: none, translate and scale come before rotate,
    // shear and project.
    return canvas.deviceTransform().type() <= QTransform::TxScale &&
           canvas.compositionMode() == QPainter::CompositionMode_SourceOver &&
           canvas.opacity() >= 1.0;
}

void SpeedometerLayerCache::draw(QPainter &canvas, Layer layer, const QRectF &logicalBounds,
                                 double maxValue, const std::function<void(QPainter &)> &render,
                                 const QString &text)
{
    // The enum value is the index, so a new Layer needs a larger m_entries.
    Entry &entry = m_entries[static_cast<std::size_t>(layer)];
    const QTransform &transform = canvas.deviceTransform();
    const QImage::Format format = gauge::layerFormatFor(canvas);
    // Whatever else render depends on must be covered by this key, or an outdated picture is
    // shown.
    if (entry.image.isNull() || entry.bounds != logicalBounds || entry.maxValue != maxValue ||
        entry.text != text || entry.transform != transform || entry.format != format) {
        entry.bounds = logicalBounds;
        entry.maxValue = maxValue;
        entry.text = text;
        entry.transform = transform;
        entry.format = format;
        entry.deviceRect = gauge::deviceRectFor(canvas, logicalBounds);
        entry.image = gauge::renderDeviceImage(canvas, entry.deviceRect, format, render);
        ++m_renderCount;
    }
    gauge::drawDeviceImage(canvas, entry.deviceRect.topLeft(), entry.image);
}

const QImage &SpeedometerLayerCache::sprite(double size, double scale, QImage::Format format,
                                            const std::function<QImage()> &make)
{
    if (m_sprite.image.isNull() || m_sprite.bounds.width() != size ||
        m_sprite.transform.m11() != scale || m_sprite.format != format) {
        m_sprite.bounds = QRectF(0, 0, size, 0);
        m_sprite.transform = QTransform::fromScale(scale, scale);
        m_sprite.format = format;
        m_sprite.image = make();
        ++m_renderCount;
    }
    // Refers to the cached member, so a later sprite or usePalette call can replace the picture
    // behind it.
    return m_sprite.image;
}

void SpeedometerLayerCache::usePalette(const void *palette)
{
    // Compares addresses: a palette changed in place keeps the old pictures.
    if (palette == m_palette)
        return;
    m_palette = palette;
    m_entries = {};
    m_sprite = {};
}

} // namespace kestrow::detail
