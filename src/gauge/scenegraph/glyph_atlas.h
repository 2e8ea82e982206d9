#pragma once

#include "gauge/painting/speed_meter_text_shadow.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QStringView>

#include <unordered_map>

namespace kestrow::detail {

/// Pictures of single glyphs and of their blurred shadows, packed into one image that a
/// scene-graph texture is made from, so that a changing line of text is drawn as quads with no
/// painting per frame. Each picture is made for a glyph at one sub-pixel position, so a quad
/// placed on whole device pixels lands exactly where QPainter would have drawn the glyph. The
/// pictures hold coverage only (an alpha image); each quad carries its colour, so the colours
/// can change without a picture made again.
class GlyphAtlas {
public:
    struct Style {
        QFont font;
        QColor color;
        double shadowSigma = 0.0; // logical pixels
        QColor shadowColor;
        QPointF shadowOffset;
        double scale = 1.0; // device pixels per logical pixel

        bool operator==(const Style &other) const = default;
    };

    /// One glyph picture placed: target in logical coordinates, source in atlas pixels, and
    /// the premultiplied colour its coverage is drawn in.
    struct Quad {
        QRectF target;
        QRect source;
        QRgb color = 0;
    };

    explicit GlyphAtlas(Style style);

    const Style &style() const { return m_style; }
    /// Colours later quads are drawn in; the pictures stay.
    void setColors(const QColor &color, const QColor &shadowColor);

    /// The natural width of text in logical pixels (the sum of its characters' advances).
    double width(QStringView text) const;

    /// Places text with its box's top-left at topLeft (logical): first every glyph's shadow,
    /// then every glyph, at most capacity quads in all; returns how many were written. Pictures
    /// missing from the atlas are made and the atlas image changes (see generation()).
    int layout(QStringView text, QPointF topLeft, Quad *out, int capacity);

    const QImage &image() const { return m_image; }
    /// Changes whenever the image does: a texture made from an older generation is stale.
    int generation() const { return m_generation; }

private:
    struct Cell {
        QPoint offset; // of the picture's top-left from the glyph origin's whole device pixel
        QRect source;
    };

    const Cell &cell(char16_t ch, bool shadow, QPointF devicePen);
    QRect place(const QImage &picture);
    double advance(char16_t ch) const;

    Style m_style;
    double m_ascent = 0.0;
    QImage m_image;
    int m_generation = 0;
    QPoint m_shelf;        // where the next picture goes
    int m_shelfHeight = 0; // the tallest picture on the current shelf
    std::unordered_map<quint64, Cell> m_cells;
    mutable std::unordered_map<char16_t, double> m_advances;
    TextShadowCache m_shadows;
};

} // namespace kestrow::detail
