#pragma once

#include "trend/trend_buffer.h"

#include <QColor>
#include <QSGGeometry>
#include <QSGNode>
#include <QSizeF>

#include <array>
#include <optional>
#include <vector>

class QSGGeometryNode;

namespace kestrow {

/// The trend strip's scene: one set of line segments per series in the strip's own pixels, the
/// slot now filling at the right edge, nothing across a gap in the data. The lines move on by
/// whole slots: every vertex is rewritten when a slot begins, only the newest slot's while it
/// fills, and nothing in between. One draw call per line, and none of the renderer's work while
/// the lines stand still.
class TrendStripNode : public QSGNode {
public:
    /// Slots shown across the strip's width: two minutes.
    static constexpr int kShownSlots = 120'000 / TrendBuffer::kSlotMs;

    TrendStripNode(const QColor &speedColor, const QColor &tensionColor);

    /// Brings the lines up to nowMs.
    void update(const TrendBuffer &buffer, qint64 nowMs, QSizeF size, float speedMax,
                float tensionMax);

    /// The line of one series: 0 speed, 1 tension.
    const QSGGeometryNode &line(int series) const { return *m_lines[static_cast<size_t>(series)]; }

private:
    void rebuild(const TrendBuffer &buffer, qint64 now);
    void writeNewest(const TrendBuffer &buffer, qint64 now);
    /// Where a value of a series lies: 0 at the bottom edge, the series' maximum at the top.
    float yOf(float value, int series) const;

    /// The newest slot's segments: from the run's end to its first point, and between its two.
    static constexpr int kNewestVertices = 4;

    std::array<QSGGeometryNode *, 2> m_lines{}; // speed, tension
    // Where each line's run ends before the newest slot; none after a gap.
    std::array<std::optional<QSGGeometry::Point2D>, 2> m_runEnd{};
    std::vector<QSGGeometry::Point2D> m_scratch; // reserved once, reused by every rebuild
    static constexpr qint64 kNone = std::numeric_limits<qint64>::min();
    qint64 m_slot = kNone; // the newest slot drawn
    QSizeF m_size;
    std::array<float, 2> m_max{-1, -1};
};

} // namespace kestrow
