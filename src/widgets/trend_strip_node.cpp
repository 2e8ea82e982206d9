/*
 * Draws two polylines as a ring of reusable chunks whose vertices are in slot units, with values
 * scaled to 0..1. An update first drops all chunks if a scale changed, then writes the slots from
 * the last unfinished one up to now, and finally moves the chunks in use by their matrices.
 * Scrolling therefore leaves finished vertices alone. m_next carries the progress from one update
 * to the next.
 */
#include "widgets/trend_strip_node.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>

#include <algorithm>

namespace kestrow {
namespace {

float level(float value, float max)
{
    // A value beyond the scale stays on the strip's edge rather than leaving it.
    return max > 0 ? std::clamp(value / max, 0.0f, 1.0f) : 0.0f;
}

// Rounds towards minus infinity, where plain division truncates towards zero: floorDiv(-1, 64) is
// -((1 + 63) / 64) = -1, not 0. Slots before time zero, which occur when now is less than the
// shown span, thus get a chunk of their own. b must be positive.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

TrendChunkNode::TrendChunkNode(const QColor &speedColor, const QColor &tensionColor)
{
    const std::array<QColor, 2> colors{speedColor, tensionColor};
    for (size_t i = 0; i < m_lines.size(); ++i) {
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), kVertices);
        geometry->setDrawingMode(QSGGeometry::DrawLineStrip);
        geometry->setLineWidth(2);
        geometry->setVertexDataPattern(QSGGeometry::DynamicPattern);
        auto *material = new QSGFlatColorMaterial;
        material->setColor(colors[i]);
        auto *node = new QSGGeometryNode;
        node->setGeometry(geometry);
        node->setMaterial(material);
        // The node deletes its geometry and material, and this chunk deletes the node as its
        // child; m_lines only points to them.
        node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
        appendChildNode(node);
        m_lines[i] = node;
    }
}

void TrendChunkNode::reset(qint64 base, const TrendBuffer::Slot &previous, float speedMax,
                           float tensionMax)
{
    m_base = base;
    const std::array<float, 2> entry{level(previous.speed.second(), speedMax),
                                     level(previous.tension.second(), tensionMax)};
    for (size_t i = 0; i < m_lines.size(); ++i) {
        QSGGeometry::Point2D *v = m_lines[i]->geometry()->vertexDataAsPoint2D();
        // x = -0.25 is where the previous slot's second vertex lies (-1 + 0.75), so the line
        // continues without a gap across the chunk border.
        v[0].set(-0.25f, entry[i]);
        std::fill(v + 1, v + kVertices, v[0]);
        m_lines[i]->markDirty(QSGNode::DirtyGeometry);
    }
    // isSubtreeBlocked depends on m_base, and the renderer asks it again only after this mark.
    markDirty(QSGNode::DirtySubtreeBlocked);
}

void TrendChunkNode::write(int offset, const TrendBuffer::Slot &slot, float speedMax,
                           float tensionMax)
{
    const std::array<const TrendBuffer::Span *, 2> spans{&slot.speed, &slot.tension};
    const std::array<float, 2> maxes{speedMax, tensionMax};
    const auto x = static_cast<float>(offset);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        QSGGeometry::Point2D *v = m_lines[i]->geometry()->vertexDataAsPoint2D();
        // Vertex 0 is the entry, so offset 3 uses vertices 7 and 8 at x 3.25 and 3.75, and offset
        // 63 uses the last two, 127 and 128. The offset must stay within 0..63.
        const int at = 1 + 2 * offset;
        v[at].set(x + 0.25f, level(spans[i]->first(), maxes[i]));
        v[at + 1].set(x + 0.75f, level(spans[i]->second(), maxes[i]));
        // This overwrites whatever followed in the chunk, so slots must be written in ascending
        // order.
        std::fill(v + at + 2, v + kVertices, v[at + 1]);
        m_lines[i]->markDirty(QSGNode::DirtyGeometry);
    }
}

void TrendChunkNode::place(double viewStart, double pixelsPerSlot, QSizeF size)
{
    // The scale acts on a vertex first, then the translation. The negative y scale turns level 1
    // into y = 0, the top edge, and level 0 into the full height. The subtraction is done in
    // doubles because large slot numbers would lose their fraction as floats.
    QMatrix4x4 m;
    m.translate(static_cast<float>((static_cast<double>(m_base) - viewStart) * pixelsPerSlot),
                static_cast<float>(size.height()));
    m.scale(static_cast<float>(pixelsPerSlot), static_cast<float>(-size.height()));
    if (m == matrix())
        return;
    setMatrix(m);
    markDirty(QSGNode::DirtyMatrix);
}

TrendStripNode::TrendStripNode(const QColor &speedColor, const QColor &tensionColor)
{
    for (auto &chunk : m_chunks) {
        chunk = new TrendChunkNode(speedColor, tensionColor);
        appendChildNode(chunk);
    }
}

TrendChunkNode &TrendStripNode::chunkFor(qint64 slot, const TrendBuffer &buffer)
{
    const qint64 index = floorDiv(slot, TrendChunkNode::kSlots);
    const qint64 base = index * TrendChunkNode::kSlots;
    // The second remainder keeps the ring position non-negative: index -1 lands on the last chunk.
    TrendChunkNode &chunk = *m_chunks[static_cast<size_t>(((index % kChunks) + kChunks) % kChunks)];
    // A different base means the chunk is unused or still holds slots that have scrolled away.
    if (chunk.base() != base)
        chunk.reset(base, buffer.at(base - 1), m_speedMax, m_tensionMax);
    return chunk;
}

void TrendStripNode::update(const TrendBuffer &buffer, qint64 nowMs, QSizeF size, float speedMax,
                            float tensionMax)
{
    const qint64 now = TrendBuffer::slotOf(nowMs);
    // One slot more than the span, so that the line already comes from beyond the left edge
    // instead of starting inside the strip.
    const qint64 oldestShown = now - kShownSlots - 1;
    // Levels are stored in the vertices already scaled, so a new maximum makes all of them stale.
    // Setting m_next to the smallest value makes the loop below start again at the oldest shown
    // slot.
    if (speedMax != m_speedMax || tensionMax != m_tensionMax) {
        m_speedMax = speedMax;
        m_tensionMax = tensionMax;
        m_next = TrendChunkNode::kUnused;
        for (TrendChunkNode *chunk : m_chunks)
            chunk->reset(TrendChunkNode::kUnused, {}, speedMax, tensionMax);
    }
    // Slots before now are final (later frames land in now's slot); now's slot is still filling.
    for (qint64 slot = std::max(m_next, oldestShown); slot <= now; ++slot) {
        TrendChunkNode &chunk = chunkFor(slot, buffer);
        chunk.write(static_cast<int>(slot - chunk.base()), buffer.at(slot), m_speedMax,
                    m_tensionMax);
    }
    m_next = now;

    // The part of now's slot that has passed. Halfway through it the fraction is 0.5, the view
    // starts at now - kShownSlots + 0.5 and the right edge falls on now + 0.5, which is nowMs
    // itself; this gives smooth movement between slots.
    const double fraction =
        static_cast<double>(nowMs - now * TrendBuffer::kSlotMs) / TrendBuffer::kSlotMs;
    const double viewStart = static_cast<double>(now - kShownSlots) + fraction;
    const double pixelsPerSlot = size.width() / kShownSlots;
    for (TrendChunkNode *chunk : m_chunks) {
        if (chunk->base() != TrendChunkNode::kUnused)
            chunk->place(viewStart, pixelsPerSlot, size);
    }
}

} // namespace kestrow
