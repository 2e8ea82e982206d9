#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPoint>
#include <QString>

#include <unordered_map>
#include <vector>

namespace kestrow::detail {

/// The blurred shadow of a line of text, composed from glyphs blurred once each. A Gaussian blur
/// is linear, so the shadow of the text is the sum of its glyphs' blurred shadows: the number
/// under the needle changes every frame of a run, but its digits don't.
class TextShadowCache {
public:
    /// True when composed shadows land pixel for pixel on this canvas: device scale 1, translated.
    static bool canServe(const QPainter &canvas);

    /// Draws the shadow of text, laid out with font with its box's top-left at topLeft, blurred
    /// with sigma (logical pixels) and filled with color.
    void draw(QPainter &canvas, const QString &text, const QFont &font, QPointF topLeft,
              double sigma, QColor color);

    /// How many glyph shadows had to be blurred: for tests.
    int blurCount() const { return m_blurCount; }

    struct Glyph {
        QPoint cellOffset; // the cell's top-left relative to the glyph's whole device pixel
        int width = 0;
        int height = 0;
        std::vector<float> coverage; // blurred, 0 to 255
    };

    /// The blurred coverage of one glyph whose origin lies fraction (0 to 1) past a whole
    /// device pixel, made once per glyph, position step, scale and sigma.
    const Glyph &glyph(const QFont &font, quint32 index, QPointF fraction, double scale,
                       double deviceSigma);

private:
    std::unordered_map<QString, Glyph> m_glyphs; // node-based: references stay valid
    int m_blurCount = 0;
};

} // namespace kestrow::detail
