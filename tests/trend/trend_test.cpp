#include "trend/trend_buffer.h"
#include "trend/trend_strip_node.h"

#include <QSGGeometryNode>

#include <gtest/gtest.h>

#include <vector>

namespace kestrow {
namespace {

using Span = TrendBuffer::Span;

TEST(TrendBufferTest, SlotOfRoundsTowardsMinusInfinity)
{
    const std::vector<std::pair<qint64, qint64>> cases{{0, 0},   {99, 0},    {100, 1},
                                                       {-1, -1}, {-100, -1}, {-101, -2}};
    for (const auto &[ms, slot] : cases)
        EXPECT_EQ(TrendBuffer::slotOf(ms), slot) << ms;
}

TEST(TrendBufferTest, SlotKeepsItsPeakButHoldsTheLastValue)
{
    TrendBuffer buffer;
    buffer.add(0, 100, 40);
    buffer.add(30, 900, 10); // a snatch shorter than a slot
    buffer.add(60, 200, 20);
    const Span speed = buffer.at(0).speed;
    EXPECT_EQ(speed.low, 100);
    EXPECT_EQ(speed.high, 900);
    EXPECT_EQ(speed.latest, 200);
    const Span tension = buffer.at(0).tension;
    EXPECT_EQ(tension.low, 10);
    EXPECT_EQ(tension.high, 40);
    EXPECT_EQ(tension.first(), 40); // it fell: the high end comes first
    // Later slots without frames show what the gauges kept showing, not the peak.
    const Span held = buffer.at(5).speed;
    EXPECT_EQ(held.low, 200);
    EXPECT_EQ(held.high, 200);
}

TEST(TrendBufferTest, GapsHoldTheLastValueAndAStepStartsFromIt)
{
    TrendBuffer buffer;
    EXPECT_EQ(buffer.at(3).speed.high, 0); // nothing seen yet: 0, as the gauges start
    buffer.add(250, 5, 1);
    buffer.add(550, 50, 2);
    EXPECT_EQ(buffer.at(1).speed.high, 0); // before the first frame
    EXPECT_EQ(buffer.at(3).speed.low, 5);
    EXPECT_EQ(buffer.at(4).speed.high, 5);
    const Span step = buffer.at(5).speed;
    EXPECT_EQ(step.first(), 5);
    EXPECT_EQ(step.second(), 50);
    EXPECT_EQ(buffer.newestSlot(), 5);
}

TEST(TrendBufferTest, AGapLongerThanTheBufferAndALateFrameStayConsistent)
{
    TrendBuffer buffer;
    buffer.add(0, 7, 3);
    buffer.add(10 * 60 * 1000, 8, 4); // ten minutes of silence
    const qint64 newest = buffer.newestSlot();
    EXPECT_TRUE(buffer.at(newest - 1).gap);
    EXPECT_TRUE(buffer.at(newest - TrendBuffer::kSlots + 1).gap);
    EXPECT_FALSE(buffer.at(newest).gap);
    EXPECT_EQ(buffer.at(newest).speed.first(), 8); // nothing joins it to the 7 before
    EXPECT_EQ(buffer.at(newest).speed.second(), 8);
    buffer.add(0, 9, 5); // an earlier time counts in the newest slot
    EXPECT_EQ(buffer.newestSlot(), newest);
    EXPECT_EQ(buffer.at(newest).speed.high, 9);
}

// Regression: a silent gateway (or one sending lines that do not decode) used to leave the
// last values held for ever, so the strip drew a flat line across the silence.
TEST(TrendBufferTest, ValuesHoldTwoSecondsAfterAFrameThenTheSilenceIsAGap)
{
    TrendBuffer buffer;
    EXPECT_TRUE(buffer.at(0).gap); // nothing yet
    buffer.add(1000, 500, 50);
    struct Case {
        qint64 slot;
        bool gap;
    };
    for (const Case &c : {Case{9, true}, Case{10, false}, Case{11, false}, Case{30, false},
                          Case{31, true}, Case{500, true}}) {
        EXPECT_EQ(buffer.at(c.slot).gap, c.gap) << c.slot;
    }
    // The gap's start is a change of what is shown, once its time has come.
    EXPECT_EQ(buffer.lastChangeSlot(30), 10);
    EXPECT_EQ(buffer.lastChangeSlot(40), 31);

    buffer.add(5000, 600, 60); // the frames come back
    for (const Case &c : {Case{30, false}, Case{31, true}, Case{49, true}, Case{50, false}})
        EXPECT_EQ(buffer.at(c.slot).gap, c.gap) << c.slot;
    EXPECT_EQ(buffer.at(50).speed.low, 600); // starts afresh, not from the held 500
    EXPECT_EQ(buffer.lastChangeSlot(50), 50);

    buffer.add(6500, 700, 70); // 1.5 s later: held between, no gap
    EXPECT_FALSE(buffer.at(60).gap);
    EXPECT_EQ(buffer.at(60).speed.high, 600);
    EXPECT_EQ(buffer.at(65).speed.first(), 600); // a step from the held value
}

TEST(TrendBufferTest, OnlyAGrowingRangeCountsAsAChange)
{
    TrendBuffer buffer;
    buffer.add(1000, 5, 5);
    const quint64 first = buffer.revision();
    EXPECT_EQ(buffer.lastChangeSlot(10), 10);
    buffer.add(1010, 5, 5); // a repeat
    buffer.add(1250, 5, 5); // a new slot holding the same values
    EXPECT_EQ(buffer.revision(), first);
    EXPECT_EQ(buffer.lastChangeSlot(12), 10);
    buffer.add(1260, 5, 6);
    EXPECT_GT(buffer.revision(), first);
    EXPECT_EQ(buffer.lastChangeSlot(12), 12);
    const quint64 grown = buffer.revision();
    buffer.add(1270, 5, 5.5); // inside the slot's range already
    EXPECT_EQ(buffer.revision(), grown);
}

// Every vertex of one line (0 speed, 1 tension) that lands on a strip of this size, in pixels.
std::vector<QPointF> shownPoints(const TrendStripNode &root, int line, QSizeF size)
{
    std::vector<QPointF> points;
    const QSGGeometry *g = root.line(line).geometry();
    for (int i = 0; i < g->vertexCount(); ++i) {
        const auto &v = g->vertexDataAsPoint2D()[i];
        if (v.x >= 0 && v.x <= size.width())
            points.emplace_back(v.x, v.y);
    }
    return points;
}

bool hasPointNear(const std::vector<QPointF> &points, QPointF wanted)
{
    return std::any_of(points.begin(), points.end(), [&](QPointF p) {
        return std::abs(p.x() - wanted.x()) < 1.0 && std::abs(p.y() - wanted.y()) < 0.5;
    });
}

TEST(TrendStripNodeTest, PeakScrollsLeftAtTheStripsPaceAndLeavesAfterTwoMinutes)
{
    const QSizeF size(1200, 100); // one pixel per slot
    TrendBuffer buffer;
    TrendStripNode root(Qt::blue, Qt::red);
    buffer.add(1'000'000, 0, 0);
    root.update(buffer, 1'000'000, size, 11000, 5500);
    buffer.add(1'000'040, 11000, 1375); // full scale speed, a quarter of the tension
    buffer.add(1'000'060, 0, 0);
    root.update(buffer, 1'000'080, size, 11000, 5500);
    // The slot filling now sits at the right edge; its peak is at the top.
    EXPECT_TRUE(hasPointNear(shownPoints(root, 0, size), {1200 - 0.8 + 0.75, 0}));
    EXPECT_TRUE(hasPointNear(shownPoints(root, 1, size), {1200 - 0.8 + 0.75, 75}));

    // Ten seconds on, a frame each second at 0: the same peak 100 slots further left, the line
    // at 0 since.
    for (qint64 t = 1'001'000; t <= 1'010'000; t += 1000)
        buffer.add(t, 0, 0);
    root.update(buffer, 1'010'080, size, 11000, 5500);
    EXPECT_TRUE(hasPointNear(shownPoints(root, 0, size), {1100 - 0.8 + 0.75, 0}));
    EXPECT_TRUE(hasPointNear(shownPoints(root, 0, size), {1199, 100}));

    // More than two minutes on, the peak has left the strip and its chunk holds newer slots.
    for (qint64 t = 1'011'000; t <= 1'130'000; t += 1000)
        buffer.add(t, 0, 0);
    root.update(buffer, 1'130'080, size, 11000, 5500);
    for (const QPointF &p : shownPoints(root, 0, size))
        EXPECT_EQ(p.y(), 100) << p.x();
    // Level lines keep only their ends and the newest slot's two vertices.
    EXPECT_LE(root.line(0).geometry()->vertexCount(), 6);
    // A new scale redraws what is shown.
    buffer.add(1'130'090, 5500, 0);
    root.update(buffer, 1'130'099, size, 5500, 5500);
    EXPECT_TRUE(hasPointNear(shownPoints(root, 0, size), {1200 - 0.99 + 0.75, 0}));
}

// Every segment of one line that lands on the strip, as pairs of its ends' x.
std::vector<std::pair<float, float>> shownSegments(const TrendStripNode &root, int line,
                                                   QSizeF size)
{
    std::vector<std::pair<float, float>> segments;
    const QSGGeometry *g = root.line(line).geometry();
    EXPECT_EQ(g->drawingMode(), QSGGeometry::DrawLines);
    for (int i = 0; i + 1 < g->vertexCount(); i += 2) {
        const auto &a = g->vertexDataAsPoint2D()[i];
        const auto &b = g->vertexDataAsPoint2D()[i + 1];
        if (std::max(a.x, b.x) >= 0 && std::min(a.x, b.x) <= size.width())
            segments.emplace_back(a.x, b.x);
    }
    return segments;
}

// Regression: the strip drew a flat line across a gap in the data as if the values had held.
TEST(TrendStripNodeTest, NoSegmentCrossesAGapInTheData)
{
    const QSizeF size(1200, 100); // one pixel per slot
    TrendBuffer buffer;
    TrendStripNode root(Qt::blue, Qt::red);
    for (qint64 t = 0; t <= 10'000; t += 500) // frames for ten seconds
        buffer.add(t, 5500, 2750);
    // Silence from 10 s; the frames come back at 30 s, then the strip is drawn at 40 s.
    for (qint64 t = 30'000; t <= 40'000; t += 500)
        buffer.add(t, 5500, 2750);
    for (const qint64 now : {qint64(25'050), qint64(40'050)}) {
        SCOPED_TRACE(now);
        root.update(buffer, now, size, 11000, 5500);
        // The silence (10 s plus the 2 s held) in the strip's pixels, x = slot - first - 1.
        const double first = double(TrendBuffer::slotOf(now) - TrendStripNode::kShownSlots);
        const double gapFrom = 120 - first - 1 + 0.9; // past the last held slot's points
        const double gapTo = (now > 30'000 ? 300 : 1e9) - first - 1;
        for (int line = 0; line < 2; ++line) {
            const auto segments = shownSegments(root, line, size);
            EXPECT_FALSE(segments.empty());
            for (const auto &[a, b] : segments) {
                const bool crosses = std::max(a, b) > gapFrom && std::min(a, b) < gapTo;
                EXPECT_FALSE(crosses) << "a segment from " << a << " to " << b;
            }
        }
    }
}

} // namespace
} // namespace kestrow
