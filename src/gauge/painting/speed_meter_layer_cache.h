#pragma once

#include "gauge/painting/speed_meter_text_shadow.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <array>
#include <functional>

class QPainter;

namespace kestrow::detail {

/// Pictures of the gauge's layers that stay the same from frame to frame, each kept with what
/// it was drawn for (logical bounds, maxValue or text, the canvas's device transform and pixel
/// format) and drawn again only when one of those changes.
class SpeedometerLayerCache {
public:
    enum class Layer { Dial, Hub, UnitLabel };

    /// True when cached pictures land pixel for pixel on this canvas: its transform only scales
    /// and translates, and it composes with plain source-over at full opacity.
    static bool canServe(const QPainter &canvas);

    /// Draws the layer's picture onto the canvas, rendering it with render first when it is
    /// missing or was made for other inputs.
    void draw(QPainter &canvas, Layer layer, const QRectF &logicalBounds, double maxValue,
              const std::function<void(QPainter &)> &render, const QString &text = {});

    /// A picture drawn at changing places and angles (the needle's shadow), made by make when
    /// missing or made for another size, device scale or pixel format.
    const QImage &sprite(double size, double scale, QImage::Format format,
                         const std::function<QImage()> &make);

    /// Drops every picture when the look in force is another than the one they were drawn in.
    void usePalette(const void *palette);

    /// The value text's shadow, composed from glyphs blurred once.
    TextShadowCache &textShadow() { return m_textShadow; }

    /// How many times a layer or sprite had to be rendered: for tests and benchmarks.
    int renderCount() const { return m_renderCount; }

private:
    struct Entry {
        QRectF bounds;
        double maxValue = 0.0;
        QString text;
        QTransform transform;
        QImage::Format format = QImage::Format_Invalid;
        QRect deviceRect;
        QImage image;
    };

    std::array<Entry, 3> m_entries;
    Entry m_sprite; // bounds.width() holds the size, transform.m11() the scale
    int m_renderCount = 0;
    const void *m_palette = nullptr;
    TextShadowCache m_textShadow;
};

} // namespace kestrow::detail
