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
    EXPECT_EQ(buffer.at(newest - 1).speed.high, 7);
    EXPECT_EQ(buffer.at(newest - TrendBuffer::kSlots + 1).speed.low, 7);
    EXPECT_EQ(buffer.at(newest).speed.second(), 8);
    buffer.add(0, 9, 5); // an earlier time counts in the newest slot
    EXPECT_EQ(buffer.newestSlot(), newest);
    EXPECT_EQ(buffer.at(newest).speed.high, 9);
}

TEST(TrendBufferTest, OnlyAGrowingRangeCountsAsAChange)
{
    TrendBuffer buffer;
    buffer.add(1000, 5, 5);
    const quint64 first = buffer.revision();
    EXPECT_EQ(buffer.lastChangeSlot(), 10);
    buffer.add(1010, 5, 5); // a repeat
    buffer.add(1250, 5, 5); // a new slot holding the same values
    EXPECT_EQ(buffer.revision(), first);
    EXPECT_EQ(buffer.lastChangeSlot(), 10);
    buffer.add(1260, 5, 6);
    EXPECT_GT(buffer.revision(), first);
    EXPECT_EQ(buffer.lastChangeSlot(), 12);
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

    // Ten seconds on, without frames: the same peak 100 slots further left, the line at 0 since.
    root.update(buffer, 1'010'080, size, 11000, 5500);
    EXPECT_TRUE(hasPointNear(shownPoints(root, 0, size), {1100 - 0.8 + 0.75, 0}));
    EXPECT_TRUE(hasPointNear(shownPoints(root, 0, size), {1199, 100}));

    // More than two minutes on, the peak has left the strip and its chunk holds newer slots.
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

} // namespace
} // namespace kestrow
