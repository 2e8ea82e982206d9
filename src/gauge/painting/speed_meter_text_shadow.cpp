/*
 * Composes a text's shadow from cached, already blurred glyph cells. draw() lays the text out,
 * splits each glyph's device position into a whole pixel and a fraction, and asks glyph() for the
 * matching cell, which is rendered and blurred only on a miss. The cells are then added up in one
 * buffer that covers them all, and the colour comes in last. draw() doesn't check the canvas
 * itself: canServe() is a separate question for the caller.
 */
#include "gauge/painting/speed_meter_text_shadow.h"

#include "gauge/painting/gauge_device_image.h"
#include "gauge/painting/gaussian_blur.h"

#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>

namespace kestrow::detail {
namespace {
// Glyph positions are kept to a sixteenth of a device pixel: finer than anti-aliasing shows.
constexpr int kSubpixelSteps = 16;

// Rounds to the nearest step but stays below a whole pixel: 0.30 gives 4.8 and so step 5, while
// 0.98 would round to 16 and is held at 15.
int subpixelStep(double fraction)
{
    return std::min(kSubpixelSteps - 1, static_cast<int>(std::lround(fraction * kSubpixelSteps)));
}
} // namespace

bool TextShadowCache::canServe(const QPainter &canvas)
{
    // Qt orders its transform types by complexity, so this comparison admits only the identity and
    // plain translations.
    const QTransform &m = canvas.deviceTransform();
    // At other scales the hinted glyphs of drawText and the scaled raw glyphs part ways.
    return m.type() <= QTransform::TxTranslate && canvas.opacity() == 1.0 &&
           canvas.compositionMode() == QPainter::CompositionMode_SourceOver;
}

const TextShadowCache::Glyph &TextShadowCache::glyph(const QFont &font, quint32 index,
                                                     QPointF fraction, double scale,
                                                     double deviceSigma)
{
    const int fx = subpixelStep(fraction.x());
    const int fy = subpixelStep(fraction.y());
    // The key holds all that shapes the coverage; a new input that changes it must be added here.
    // The shadow's colour is left out because it is applied after the sum, so a change of colour
    // reuses the cells.
    const QString key = font.key() + QLatin1Char('|') + QString::number(index) + QLatin1Char('|') +
                        QString::number(fx) + QLatin1Char('|') + QString::number(fy) +
                        QLatin1Char('|') + QString::number(scale) + QLatin1Char('|') +
                        QString::number(deviceSigma);
    if (auto it = m_glyphs.find(key); it != m_glyphs.end())
        return it->second;

    const QRawFont raw = QRawFont::fromFont(font);
    const QRectF box = raw.boundingRect(index);
    const int margin = gauge::blurRadius(deviceSigma) + 2;
    Glyph g;
    g.cellOffset = QPoint(static_cast<int>(std::floor(box.left() * scale)) - margin,
                          static_cast<int>(std::floor(box.top() * scale)) - margin);
    // The extra pixel makes room for the shift by a fraction. With a margin of 8, a box from -0.4
    // to 10.2 gives an offset of -9 and a width of 11 + 8 + 9 + 1 = 29.
    g.width = static_cast<int>(std::ceil(box.right() * scale)) + margin - g.cellOffset.x() + 1;
    g.height = static_cast<int>(std::ceil(box.bottom() * scale)) + margin - g.cellOffset.y() + 1;

    QImage cell(g.width, g.height, QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::transparent);
    {
        // The inner block ends the painter before the cell's pixels are read.
        QPainter painter(&cell);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        // Qt applies the left factor first: the glyph is scaled, then moved by device pixels, so
        // that its origin lands at minus the cell offset plus the fraction.
        painter.setTransform(
            QTransform::fromScale(scale, scale) *
            QTransform::fromTranslate(-g.cellOffset.x() + double(fx) / kSubpixelSteps,
                                      -g.cellOffset.y() + double(fy) / kSubpixelSteps));
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes({index});
        run.setPositions({QPointF(0, 0)});
        painter.setPen(Qt::black);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    g.coverage.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
    for (int y = 0; y < g.height; ++y) {
        // The glyph is black on transparent, so the alpha byte alone is its coverage.
        const auto *pixels = reinterpret_cast<const quint32 *>(cell.constScanLine(y));
        for (int x = 0; x < g.width; ++x)
            g.coverage[static_cast<std::size_t>(y * g.width + x)] =
                static_cast<float>(pixels[x] >> 24);
    }
    gauge::gaussianBlur(g.coverage, g.width, g.height, deviceSigma);
    ++m_blurCount;
    return m_glyphs.emplace(key, std::move(g)).first->second;
}

void TextShadowCache::draw(QPainter &canvas, const QString &text, const QFont &font,
                           QPointF topLeft, double sigma, QColor color)
{
    const double scale = gauge::deviceScale(canvas);
    const double deviceSigma = sigma * scale;
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();

    struct Placed {
        const Glyph *glyph;
        QPoint origin; // the glyph's whole device pixel
    };
    // Holds pointers into the cache while later glyphs may still be added to it, so entries must
    // not be removed during a draw.
    std::vector<Placed> placed;
    QRect area;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size(); ++i) {
            const QPointF device = canvas.deviceTransform().map(topLeft + positions[i]);
            // Floor rather than a cast, which would round towards zero: -0.25 becomes pixel -1
            // with fraction 0.75, keeping the fraction within 0 to 1.
            const QPoint whole(static_cast<int>(std::floor(device.x())),
                               static_cast<int>(std::floor(device.y())));
            const Glyph &g = glyph(font, indexes[i], device - QPointF(whole), scale, deviceSigma);
            placed.push_back({&g, whole});
            area |= QRect(whole + g.cellOffset, QSize(g.width, g.height));
        }
    }
    // Without glyphs, as for an empty text, there is nothing to sum or draw.
    if (area.isEmpty())
        return;

    std::vector<float> sum(static_cast<std::size_t>(area.width()) *
                           static_cast<std::size_t>(area.height()));
    for (const Placed &p : placed) {
        // The area is the union of all cells, so this offset is never negative and each cell fits.
        // Neighbouring cells overlap by their margins, hence the adding below instead of
        // overwriting.
        const QPoint at = p.origin + p.glyph->cellOffset - area.topLeft();
        for (int y = 0; y < p.glyph->height; ++y) {
            const float *src = p.glyph->coverage.data() + y * p.glyph->width;
            float *dst = sum.data() + (at.y() + y) * area.width() + at.x();
            for (int x = 0; x < p.glyph->width; ++x)
                dst[x] += src[x];
        }
    }
    gauge::drawDeviceImage(canvas, area.topLeft(),
                           gauge::fillFromCoverage(sum, area.width(), area.height(), color,
                                                   gauge::layerFormatFor(canvas)));
}

} // namespace kestrow::detail
