#pragma once

#include "widgets/trend_buffer.h"

#include <QColor>
#include <QSGTransformNode>
#include <QSizeF>

#include <array>

class QSGGeometryNode;

namespace kestrow {

/// 64 slots of both lines: two line strips under one transform that places them. Made once and
/// reused for later slots when it has scrolled out of view.
class TrendChunkNode : public QSGTransformNode {
public:
    static constexpr int kSlots = 64;
    /// An entry vertex joining the previous chunk's last slot, then two per slot.
    static constexpr int kVertices = 1 + 2 * kSlots;
    static constexpr qint64 kUnused = std::numeric_limits<qint64>::min();

    TrendChunkNode(const QColor &speedColor, const QColor &tensionColor);

    bool isSubtreeBlocked() const override { return m_base == kUnused; }
    qint64 base() const { return m_base; }

    /// Takes on the slots from base on; previous is the slot before it, where the lines enter.
    void reset(qint64 base, const TrendBuffer::Slot &previous, float speedMax, float tensionMax);
    /// Writes the slot at this offset and repeats its end to the chunk's end, so the part not
    /// yet reached draws nothing.
    void write(int offset, const TrendBuffer::Slot &slot, float speedMax, float tensionMax);
    /// Places the chunk: slot s at x = (s - viewStart) * pixelsPerSlot, value 0 at the bottom.
    void place(double viewStart, double pixelsPerSlot, QSizeF size);

private:
    std::array<QSGGeometryNode *, 2> m_lines{}; // speed, tension
    qint64 m_base = kUnused;
};

/// The trend strip's scene: enough chunks to cover the shown span, scrolled by their transforms;
/// each frame writes only the slots that are new or still filling.
class TrendStripNode : public QSGNode {
public:
    /// Slots shown across the strip's width: two minutes.
    static constexpr int kShownSlots = 120'000 / TrendBuffer::kSlotMs;

    TrendStripNode(const QColor &speedColor, const QColor &tensionColor);

    /// Brings the lines up to nowMs; a change of scale redraws every slot once.
    void update(const TrendBuffer &buffer, qint64 nowMs, QSizeF size, float speedMax,
                float tensionMax);

private:
    static constexpr int kChunks = (kShownSlots + 1) / TrendChunkNode::kSlots + 2;

    TrendChunkNode &chunkFor(qint64 slot, const TrendBuffer &buffer);

    std::array<TrendChunkNode *, kChunks> m_chunks{};
    qint64 m_next = TrendChunkNode::kUnused; // the first slot not yet final
    float m_speedMax = 0;
    float m_tensionMax = 0;
};

} // namespace kestrow
