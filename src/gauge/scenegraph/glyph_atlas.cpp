/*
 * Turns a line of text into coloured quads that point into one alpha image, painting a glyph or
 * shadow picture only when it is first needed. layout() walks the text twice and asks cell() for a
 * picture at each pen position; cell() finds it by key, or paints it and has place() pack it into
 * the image. Packed pictures are never moved or dropped, so their source rectangles stay valid.
 * The image can be replaced by a taller one during layout(), so image() and generation() have to
 * be read after it.
 */
#include "gauge/scenegraph/glyph_atlas.h"

#include "gauge/painting/gaussian_blur.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>

#include <cmath>

namespace kestrow::detail {
namespace {
constexpr int kAtlasWidth = 1024;
// QPainter places glyphs in 1/64 pixel steps: a picture per step matches it exactly.
constexpr int kTextSteps = 64;
constexpr int kShadowSteps = 16; // the shadow cache's own step
constexpr int kMargin = 2;       // around each picture, for anti-aliasing and filtering
constexpr int kGrowth = 64;      // rows the atlas grows by

quint64 cellKey(char16_t ch, bool shadow, int fx, int fy)
{
    // The character takes bits 0 to 15, the shadow flag bit 16, fx bits 17 to 24 and fy the bits
    // from 25 up. Both steps stay below 64, so no field runs into the next.
    return quint64(ch) | (quint64(shadow) << 16) | (quint64(fx) << 17) | (quint64(fy) << 25);
}
} // namespace

GlyphAtlas::GlyphAtlas(Style style)
    : m_style(std::move(style))
    , m_ascent(QFontMetricsF(m_style.font).ascent())
    , m_image(kAtlasWidth, kGrowth, QImage::Format_Alpha8)
{
    m_image.fill(Qt::transparent);
}

void GlyphAtlas::setColors(const QColor &color, const QColor &shadowColor)
{
    m_style.color = color;
    m_style.shadowColor = shadowColor;
}

double GlyphAtlas::advance(char16_t ch) const
{
    // The font stays the same for the atlas's whole life, so an advance measured once holds.
    if (auto it = m_advances.find(ch); it != m_advances.end())
        return it->second;
    const double a = QFontMetricsF(m_style.font).horizontalAdvance(QChar(ch));
    m_advances.emplace(ch, a);
    return a;
}

double GlyphAtlas::width(QStringView text) const
{
    double w = 0.0;
    for (const QChar ch : text)
        w += advance(ch.unicode());
    return w;
}

int GlyphAtlas::layout(QStringView text, QPointF topLeft, Quad *out, int capacity)
{
    int count = 0;
    const double scale = m_style.scale;
    // Shadows go first so that none darkens a neighbouring glyph. When capacity runs out, glyphs
    // at the end are lost: 4 characters with room for 6 quads give 4 shadows and 2 glyphs.
    for (const bool shadow : {true, false}) {
        const QRgb color = (shadow ? m_style.shadowColor : m_style.color).rgba();
        const QRgb premultiplied = qPremultiply(color);
        QPointF pen(topLeft.x(), topLeft.y() + m_ascent);
        if (shadow)
            pen += m_style.shadowOffset;
        for (const QChar ch : text) {
            if (count == capacity)
                return count;
            const QPointF device = pen * scale;
            const Cell &c = cell(ch.unicode(), shadow, device);
            // The whole pixel places the quad, while cell() picks the picture by the fraction: a
            // pen at x 10.3 with scale 1.5 is at device 15.45, so pixel 15 and text step 29 of 64.
            const QPoint whole(static_cast<int>(std::floor(device.x())),
                               static_cast<int>(std::floor(device.y())));
            const QPointF at = QPointF(whole + c.offset) / scale;
            out[count++] = {QRectF(at, QSizeF(c.source.size()) / scale), c.source, premultiplied};
            pen.rx() += advance(ch.unicode());
        }
    }
    return count;
}

const GlyphAtlas::Cell &GlyphAtlas::cell(char16_t ch, bool shadow, QPointF devicePen)
{
    const QPointF fraction(devicePen.x() - std::floor(devicePen.x()),
                           devicePen.y() - std::floor(devicePen.y()));
    const int steps = shadow ? kShadowSteps : kTextSteps;
    // The shadow cache rounds to its step itself; the key only has to tell its pictures apart.
    const int fx = std::min(steps - 1, static_cast<int>(std::lround(fraction.x() * steps)));
    // A fraction of 0.995 would round to step 64, which is the next pixel; layout() has already
    // floored to this one, so the step is held at 63.
    const int fy = std::min(steps - 1, static_cast<int>(std::lround(fraction.y() * steps)));
    const quint64 key = cellKey(ch, shadow, fx, fy);
    if (auto it = m_cells.find(key); it != m_cells.end())
        return it->second;

    const double scale = m_style.scale;
    Cell c;
    QImage picture;
    if (shadow) {
        const QRawFont raw = QRawFont::fromFont(m_style.font);
        const QList<quint32> indexes = raw.glyphIndexesForString(QString(QChar(ch)));
        const quint32 index = indexes.isEmpty() ? 0 : indexes.first();
        const auto &g =
            m_shadows.glyph(m_style.font, index, fraction, scale, m_style.shadowSigma * scale);
        c.offset = g.cellOffset;
        picture = gauge::fillFromCoverage(g.coverage, g.width, g.height, Qt::white,
                                          QImage::Format_ARGB32_Premultiplied);
    } else {
        const QRectF box = QFontMetricsF(m_style.font).boundingRect(QChar(ch));
        c.offset = QPoint(static_cast<int>(std::floor(box.left() * scale)) - kMargin,
                          static_cast<int>(std::floor(box.top() * scale)) - kMargin);
        // With a box from 0.5 to 7.2 and scale 1.5, the left offset is 0 - 2 = -2 and the width 11
        // + 2 + 2 = 15.
        const int w = static_cast<int>(std::ceil(box.right() * scale)) + kMargin - c.offset.x();
        const int h = static_cast<int>(std::ceil(box.bottom() * scale)) + kMargin - c.offset.y();
        picture = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Translating before scaling keeps the sub-pixel shift in device pixels.
        painter.translate(-c.offset.x() + double(fx) / kTextSteps,
                          -c.offset.y() + double(fy) / kTextSteps);
        painter.scale(scale, scale);
        painter.setFont(m_style.font);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(0, 0), QString(QChar(ch)));
    }
    c.source = place(picture);
    return m_cells.emplace(key, c).first->second;
}

QRect GlyphAtlas::place(const QImage &picture)
{
    const QSize size = picture.size() + QSize(1, 1); // a clear pixel between pictures
    // Pictures fill a shelf from left to right; one that would cross the right edge starts a new
    // shelf below the tallest picture of this one.
    if (m_shelf.x() + size.width() > kAtlasWidth) {
        m_shelf = QPoint(0, m_shelf.y() + m_shelfHeight);
        m_shelfHeight = 0;
    }
    m_shelfHeight = std::max(m_shelfHeight, size.height());
    if (m_shelf.y() + m_shelfHeight > m_image.height()) {
        // Grown a step at a time: the pictures stop coming early, and a doubled image would
        // mostly hold nothing, on both sides of the upload.
        const int needed = m_shelf.y() + m_shelfHeight;
        // Rounded up to whole steps: 70 rows needed give (70 + 63) / 64 * 64 = 128.
        QImage taller(kAtlasWidth, (needed + kGrowth - 1) / kGrowth * kGrowth,
                      QImage::Format_Alpha8);
        taller.fill(Qt::transparent);
        QPainter(&taller).drawImage(0, 0, m_image);
        m_image = std::move(taller);
    }
    {
        QPainter painter(&m_image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(m_shelf, picture);
    }
    const QRect source(m_shelf, picture.size());
    m_shelf.rx() += size.width();
    ++m_generation;
    return source;
}

} // namespace kestrow::detail
