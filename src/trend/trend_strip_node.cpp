#include "trend/trend_strip_node.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>

#include <algorithm>
#include <cstring>

namespace kestrow {
namespace {

// Two vertices per slot, the slot before the first shown one (where the lines enter) included.
constexpr int kMaxVertices = 2 * (TrendStripNode::kShownSlots + 1);

float level(float value, float max)
{
    // A value beyond the scale stays on the strip's edge rather than leaving it.
    return max > 0 ? std::clamp(value / max, 0.0f, 1.0f) : 0.0f;
}

const TrendBuffer::Span &spanOf(const TrendBuffer::Slot &slot, int series)
{
    return series == 0 ? slot.speed : slot.tension;
}

} // namespace

TrendStripNode::TrendStripNode(const QColor &speedColor, const QColor &tensionColor)
{
    m_scratch.reserve(kMaxVertices);
    const std::array<QColor, 2> colors{speedColor, tensionColor};
    for (size_t i = 0; i < m_lines.size(); ++i) {
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawLineStrip);
        geometry->setLineWidth(2);
        geometry->setVertexDataPattern(QSGGeometry::DynamicPattern);
        auto *material = new QSGFlatColorMaterial;
        material->setColor(colors[i]);
        auto *node = new QSGGeometryNode;
        node->setGeometry(geometry);
        node->setMaterial(material);
        node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
        appendChildNode(node);
        m_lines[i] = node;
    }
}

void TrendStripNode::update(const TrendBuffer &buffer, qint64 nowMs, QSizeF size, float speedMax,
                            float tensionMax)
{
    const qint64 now = TrendBuffer::slotOf(nowMs);
    if (now != m_slot || size != m_size || speedMax != m_max[0] || tensionMax != m_max[1]) {
        m_slot = now;
        m_size = size;
        m_max = {speedMax, tensionMax};
        rebuild(buffer, now);
    } else {
        writeNewest(buffer, now);
    }
}

float TrendStripNode::yOf(float value, int series) const
{
    return static_cast<float>(m_size.height() *
                              (1.0 - level(value, m_max[static_cast<size_t>(series)])));
}

void TrendStripNode::rebuild(const TrendBuffer &buffer, qint64 now)
{
    const double pixelsPerSlot = m_size.width() / kShownSlots;
    const qint64 first = now - kShownSlots; // enters from the left, just outside
    for (int series = 0; series < 2; ++series) {
        m_scratch.clear();
        // Slots before the newest: a level run keeps only its two ends.
        for (qint64 slot = first; slot < now; ++slot) {
            const TrendBuffer::Slot values = buffer.at(slot);
            const TrendBuffer::Span &span = spanOf(values, series);
            const double x = static_cast<double>(slot - first - 1) * pixelsPerSlot;
            for (const auto &[at, value] : {std::pair{0.25, span.first()}, {0.75, span.second()}}) {
                const QSGGeometry::Point2D v{static_cast<float>(x + at * pixelsPerSlot),
                                             yOf(value, series)};
                const size_t n = m_scratch.size();
                if (n >= 2 && m_scratch[n - 1].y == v.y && m_scratch[n - 2].y == v.y)
                    m_scratch[n - 1].x = v.x;
                else
                    m_scratch.push_back(v);
            }
        }
        // The newest slot's two vertices stay last and apart, to be rewritten while it fills.
        m_scratch.resize(m_scratch.size() + 2);
        QSGGeometry *geometry = m_lines[static_cast<size_t>(series)]->geometry();
        geometry->allocate(static_cast<int>(m_scratch.size()));
        std::memcpy(geometry->vertexDataAsPoint2D(), m_scratch.data(),
                    m_scratch.size() * sizeof(QSGGeometry::Point2D));
        m_lines[static_cast<size_t>(series)]->markDirty(QSGNode::DirtyGeometry);
    }
    writeNewest(buffer, now);
}

void TrendStripNode::writeNewest(const TrendBuffer &buffer, qint64 now)
{
    const double pixelsPerSlot = m_size.width() / kShownSlots;
    const double x = static_cast<double>(kShownSlots - 1) * pixelsPerSlot;
    const TrendBuffer::Slot slot = buffer.at(now);
    for (int series = 0; series < 2; ++series) {
        const TrendBuffer::Span &span = spanOf(slot, series);
        QSGGeometryNode *node = m_lines[static_cast<size_t>(series)];
        QSGGeometry::Point2D *v =
            node->geometry()->vertexDataAsPoint2D() + node->geometry()->vertexCount() - 2;
        const QSGGeometry::Point2D a{static_cast<float>(x + 0.25 * pixelsPerSlot),
                                     yOf(span.first(), series)};
        const QSGGeometry::Point2D b{static_cast<float>(x + 0.75 * pixelsPerSlot),
                                     yOf(span.second(), series)};
        if (v[0].x == a.x && v[0].y == a.y && v[1].x == b.x && v[1].y == b.y)
            continue;
        v[0] = a;
        v[1] = b;
        node->markDirty(QSGNode::DirtyGeometry);
    }
}

} // namespace kestrow
