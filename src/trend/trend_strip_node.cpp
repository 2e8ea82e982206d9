#include "trend/trend_strip_node.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>

#include <algorithm>
#include <cstring>
#include <optional>

namespace kestrow {
namespace {

// Two segments per slot at most, the slot before the first shown one (where the lines enter)
// included.
constexpr int kMaxVertices = 4 * (TrendStripNode::kShownSlots + 1);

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
        // Separate segments, so that a gap in the data leaves a gap in the line.
        geometry->setDrawingMode(QSGGeometry::DrawLines);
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
        std::optional<QSGGeometry::Point2D> last; // the end of the run being drawn
        // Slots before the newest, as segments: a level run keeps only its two ends, and a gap
        // ends the run, so nothing is drawn across it.
        for (qint64 slot = first; slot < now; ++slot) {
            const TrendBuffer::Slot values = buffer.at(slot);
            if (values.gap) {
                last.reset();
                continue;
            }
            const TrendBuffer::Span &span = spanOf(values, series);
            const double x = static_cast<double>(slot - first - 1) * pixelsPerSlot;
            for (const auto &[at, value] : {std::pair{0.25, span.first()}, {0.75, span.second()}}) {
                const QSGGeometry::Point2D v{static_cast<float>(x + at * pixelsPerSlot),
                                             yOf(value, series)};
                const size_t n = m_scratch.size();
                if (last && n >= 2 && m_scratch[n - 1].y == v.y && m_scratch[n - 2].y == v.y &&
                    m_scratch[n - 1].x == last->x) {
                    m_scratch[n - 1].x = v.x;
                } else if (last) {
                    m_scratch.push_back(*last);
                    m_scratch.push_back(v);
                }
                last = v;
            }
        }
        m_runEnd[static_cast<size_t>(series)] = last;
        // The newest slot's two segments stay last, to be rewritten while it fills.
        m_scratch.resize(m_scratch.size() + kNewestVertices);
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
    // An unused segment is parked outside the strip, which clips it away.
    const QSGGeometry::Point2D parked{-100.0f, -100.0f};
    for (int series = 0; series < 2; ++series) {
        const TrendBuffer::Span &span = spanOf(slot, series);
        QSGGeometryNode *node = m_lines[static_cast<size_t>(series)];
        QSGGeometry::Point2D *v = node->geometry()->vertexDataAsPoint2D() +
                                  node->geometry()->vertexCount() - kNewestVertices;
        const QSGGeometry::Point2D a{static_cast<float>(x + 0.25 * pixelsPerSlot),
                                     yOf(span.first(), series)};
        const QSGGeometry::Point2D b{static_cast<float>(x + 0.75 * pixelsPerSlot),
                                     yOf(span.second(), series)};
        const std::optional<QSGGeometry::Point2D> &runEnd = m_runEnd[static_cast<size_t>(series)];
        std::array<QSGGeometry::Point2D, kNewestVertices> next{parked, parked, parked, parked};
        if (!slot.gap) {
            if (runEnd) {
                next[0] = *runEnd;
                next[1] = a;
            }
            next[2] = a;
            next[3] = b;
        }
        if (std::equal(next.begin(), next.end(), v,
                       [](const auto &p, const auto &q) { return p.x == q.x && p.y == q.y; }))
            continue;
        std::copy(next.begin(), next.end(), v);
        node->markDirty(QSGNode::DirtyGeometry);
    }
}

} // namespace kestrow
