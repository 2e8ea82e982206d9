/*
 * Draws one line of text over its blurred shadow, as scene-graph quads in updatePaintNode() or
 * through QPainter in paint(). Setters that change the text's extent lead to relayout(), which
 * sets the implicit size and drops the cached shadow; colour and stale changes only ask for a
 * redraw. updatePaintNode() keeps three things in step: the atlas, the node with its quad buffer,
 * and the texture, which is uploaded again only when the atlas generation differs from the one
 * last uploaded.
 */
#include "gauge/scenegraph/shadow_text.h"

#include "core/palette_provider.h"
#include "gauge/painting/gaussian_blur.h"
#include "gauge/painting/speed_meter_text_shadow.h"
#include "gauge/scenegraph/gauge_nodes.h"
#include "gauge/speed_meter_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QQuickWindow>

#include <cmath>

namespace kestrow {
namespace {
constexpr double kShadowBlurRadius = 12;
// A blur radius r is drawn as a Gaussian of sigma 0.57735 r + 0.5.
constexpr double kShadowSigma = 0.57735 * kShadowBlurRadius + 0.5;
constexpr QPointF kShadowOffset{2, 2};
const QColor kShadowColor = QColor::fromRgba(palette::kTextShadow);
} // namespace

ShadowText::ShadowText(QQuickItem *parent)
    : QQuickItem(parent)
    , m_staleColour(currentPalette().stale)
    , m_palette(followPalette([this](const palette::Palette &next) {
        // The grey is stored even while it is not showing, so that a later setStale(true) draws in
        // the current palette's colour.
        m_staleColour = next.stale;
        if (m_stale)
            update();
    }))
{
    setFlag(ItemHasContents);
    relayout();
}

int ShadowText::margin() const
{
    // The added 2 equals the shift in kShadowOffset; a larger offset needs a larger margin.
    return gauge::blurRadius(kShadowSigma) + 2;
}

QFont ShadowText::font() const
{
    QFont f(m_family);
    f.setPixelSize(m_pixelSize);
    f.setBold(m_bold);
    return f;
}

void ShadowText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The new width moves the centred item too: both wait for the frame, or every value
    // would draw a frame of its own.
    m_textRepaint.request();
    // Sent without waiting for the paced relayout, so a listener may still read the old text's
    // implicit size.
    emit textChanged();
}

void ShadowText::setPixelSize(int size)
{
    if (size == m_pixelSize)
        return;
    m_pixelSize = size;
    relayout();
    emit styleChanged();
}

void ShadowText::setBold(bool bold)
{
    if (bold == m_bold)
        return;
    m_bold = bold;
    relayout();
    emit styleChanged();
}

void ShadowText::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit styleChanged();
}

void ShadowText::setStale(bool stale)
{
    if (stale == m_stale)
        return;
    m_stale = stale;
    update();
    emit staleChanged();
}

void ShadowText::setFontFamily(const QString &family)
{
    if (family == m_family)
        return;
    m_family = family;
    relayout();
    emit styleChanged();
}

void ShadowText::relayout()
{
    const QFontMetricsF metrics(font());
    const int m = margin();
    setImplicitWidth(std::ceil(metrics.horizontalAdvance(m_text)) + 2 * m);
    setImplicitHeight(std::ceil(metrics.height()) + 2 * m);
    // An empty image is the sign for paint() to blur the shadow again.
    m_shadow = QImage();
    update();
}

void ShadowText::itemChange(ItemChange change, const ItemChangeData &value)
{
    // The clock belongs to a window, so it is chosen again on each scene change; value.window is
    // null when the item leaves its scene.
    if (change == ItemSceneChange)
        m_textRepaint.setClock(WindowFrameClock::of(value.window));
    QQuickItem::itemChange(change, value);
}

void ShadowText::paint(QPainter *painter)
{
    const QFont f = font();
    const QFontMetricsF metrics(f);
    const int m = margin();
    const QPointF baseline(m, m + metrics.ascent());

    if (detail::TextShadowCache::canServe(*painter)) {
        // The depth changes with every status frame: compose its shadow from digits blurred once.
        m_glyphShadows.draw(*painter, m_text, f, QPointF(m, m) + kShadowOffset, kShadowSigma,
                            kShadowColor);
    } else if (!m_text.isEmpty()) {
        if (m_shadow.isNull()) {
            QImage mask(QSize(static_cast<int>(width()), static_cast<int>(height())),
                        QImage::Format_Alpha8);
            mask.fill(0);
            QPainter p(&mask);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(baseline, m_text);
            // Painting has to end before the blur reads the mask.
            p.end();
            m_shadow =
                gauge::blurredShadow(mask, kShadowSigma, gauge::BlurStyle::Normal, kShadowColor);
        }
        // The mask holds the text at its unshifted baseline, so the offset is applied here.
        painter->drawImage(kShadowOffset, m_shadow);
    }
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setFont(f);
    painter->setPen(m_stale ? QColor::fromRgba(m_staleColour) : m_color);
    painter->drawText(baseline, m_text);
}

QSGNode *ShadowText::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<detail::GlyphQuadsNode *>(old);
    // The node takes its texture with it, but the atlas stays: when text returns, its pictures are
    // still there and only a new node and upload are needed.
    if (m_text.isEmpty() || !window()) {
        delete node;
        return nullptr;
    }
    const QColor colour = m_stale ? QColor::fromRgba(m_staleColour) : m_color;
    const double dpr = window()->effectiveDevicePixelRatio();
    // Compared piece by piece: a QFont made per frame would allocate.
    // The colour is not among them: the pictures are coverage, coloured per quad.
    const bool styleChanged = !m_atlas || m_atlas->style().scale != dpr ||
                              m_atlas->style().font.pixelSize() != m_pixelSize ||
                              m_atlas->style().font.bold() != m_bold || m_atlasFamily != m_family;
    if (styleChanged) {
        m_atlas = std::make_unique<detail::GlyphAtlas>(detail::GlyphAtlas::Style{
            font(), colour, kShadowSigma, kShadowColor, kShadowOffset, dpr});
        m_atlasFamily = m_family;
        // A new atlas counts its generations from 0 again and could reach the number of the old
        // one; -1 matches none, so the upload is certain.
        m_atlasGeneration = -1;
    } else if (m_atlas->style().color != colour) {
        m_atlas->setColors(colour, kShadowColor);
    }
    // One shadow and one glyph per character: 16 characters need 32 quads and fit the smallest
    // node, while 17 need 34 and replace it.
    const int needed = 2 * static_cast<int>(m_text.size());
    if (!node || node->capacity() < needed) {
        delete node; // a longer text than before: the only time the quads are made again
        node = new detail::GlyphQuadsNode(std::max(needed, 32));
        // layout() writes up to the node's capacity into this buffer, so both sizes have to change
        // together.
        m_quads.resize(static_cast<std::size_t>(node->capacity()));
        m_atlasGeneration = -1;
    }
    const int m = margin();
    // This must come before the generation check, because it may add pictures; checking first
    // would leave new glyphs out of the texture for this frame.
    const int count = m_atlas->layout(m_text, QPointF(m, m), m_quads.data(), node->capacity());
    if (m_atlas->generation() != m_atlasGeneration) {
        m_atlasGeneration = m_atlas->generation();
        node->setTexture(window()->createTextureFromImage(m_atlas->image(),
                                                          QQuickWindow::TextureHasAlphaChannel));
    }
    // The image size is read after layout(), which may have made the atlas taller; the source
    // rectangles are in pixels of that new size.
    node->setQuads(m_quads.data(), count, m_atlas->image().size());
    return node;
}

} // namespace kestrow
