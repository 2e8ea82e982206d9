// Cast detection as a table of frame sequences: each case feeds frames and checks the casts
// that ended and the one still running.
#include "history/cast_detector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrow {
namespace {

// A depth of exactly 10 still counts as the surface zone. The first case touches 10 without
// starting a cast, and the second takes the frame reading 10 as the return to the surface.
constexpr double kThreshold = 10;
// Settling time in milliseconds, counted from the first frame back in the zone. In the second case
// the return is at 3000, so the frame at 12999 is one millisecond short and the one at 13000 is
// exactly on the limit, which must be enough to end the cast.
constexpr std::int64_t kSettle = 10'000;

// What a case checks of a cast. endMs is the time of the return to the zone, not of the later
// frame that made the detector report the end, and it stays empty for a cast still running.
struct Expected {
    int number;
    std::int64_t startMs;
    std::optional<std::int64_t> endMs;
    double maxDepth;
};

struct Case {
    std::string name;
    std::vector<HistoryFrame> frames; // {t, speed, tension, depth}
    std::vector<Expected> ended;
    std::optional<Expected> open;
};

std::vector<Case> cases()
{
    // In the noise case the settling time starts afresh at each return to the zone: back at 2000
    // and deep again at 8000 is 6 s, back at 9000 and deep again at 18000 is 9 s, and the return
    // at 19000 has no later frame. No stretch reaches 10 s, so cast 1 stays open and keeps its
    // first depth of 10.5 as the maximum.
    return {
        {"staying at the surface is no cast",
         {{0, 1, 5, 0}, {1000, 1, 5, 10}, {2000, 1, 5, 9.99}},
         {},
         std::nullopt},
        {"a cast ends ten seconds after the depth is back in the zone",
         {{0, 0, 0, 5},
          {1000, 2, 3, 11},
          {2000, 2, 3, 40},
          {3000, 2, 3, 10},
          {12999, 0, 0, 8},
          {13000, 0, 0, 8}},
         {{1, 1000, 3000, 40}},
         std::nullopt},
        {"noise around the threshold keeps one cast running",
         {{0, 0, 0, 9},
          {1000, 0, 0, 10.5},
          {2000, 0, 0, 9.5},
          {8000, 0, 0, 10.1},
          {9000, 0, 0, 9.9},
          {18000, 0, 0, 10.2},
          {19000, 0, 0, 9.8}},
         {},
         Expected{1, 1000, std::nullopt, 10.5}},
        {"no frames for a minute while deep: the cast goes on",
         {{0, 0, 0, 50}, {60'000, 0, 0, 60}, {61'000, 0, 0, 0}},
         {},
         Expected{1, 0, std::nullopt, 60}},
        {"no frames for a minute after surfacing: the next frame ends the cast",
         {{0, 0, 0, 50}, {1000, 0, 0, 5}, {61'000, 0, 0, 5}, {62'000, 0, 0, 20}},
         {{1, 0, 1000, 50}},
         Expected{2, 62'000, std::nullopt, 20}},
        {"two casts are numbered in turn",
         {{0, 0, 0, 20},
          {1000, 0, 0, 0},
          {11'000, 0, 0, 0},
          {12'000, 0, 0, 30},
          {13'000, 0, 0, 0},
          {23'000, 0, 0, 0}},
         {{1, 0, 1000, 20}, {2, 12'000, 13'000, 30}},
         std::nullopt},
    };
}

TEST(CastDetectorTest, FindsCastsInFrameSequences)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        CastDetector detector(kThreshold, kSettle);
        std::vector<CastSummary> ended;
        // The summary is fetched right after the frame that ended the cast, because lastEnded() is
        // a single value and a case may end more than one cast.
        for (const auto &frame : c.frames)
            if (detector.feed(frame) == CastDetector::Change::Ended)
                ended.push_back(detector.lastEnded());
        // Fatal on a mismatch, since the loop below indexes both vectors by the size of the first.
        ASSERT_EQ(ended.size(), c.ended.size());
        for (std::size_t i = 0; i < ended.size(); ++i) {
            EXPECT_EQ(ended[i].number, c.ended[i].number);
            EXPECT_EQ(ended[i].startMs, c.ended[i].startMs);
            EXPECT_EQ(ended[i].endMs, c.ended[i].endMs);
            EXPECT_EQ(ended[i].maxDepth, c.ended[i].maxDepth);
        }
        // Fatal as well: the branch below dereferences open() whenever the case expects a running
        // cast.
        ASSERT_EQ(detector.open().has_value(), c.open.has_value());
        if (c.open) {
            EXPECT_EQ(detector.open()->number, c.open->number);
            EXPECT_EQ(detector.open()->startMs, c.open->startMs);
            EXPECT_EQ(detector.open()->maxDepth, c.open->maxDepth);
        }
    }
}

TEST(CastDetectorTest, KeepsMaximaWithTheirTimesAndTheDirectionOfTravel)
{
    CastDetector detector(kThreshold, kSettle);
    const std::vector<HistoryFrame> frames{{0, 0, 1, 0},      {1000, 3, 2, 15},  {2000, 7, 4, 40},
                                           {3000, 1, 9, 80},  {4000, 2, 12, 80}, {5000, 5, 30, 60},
                                           {6000, 9, 20, 30}, {7000, 4, 3, 5}};
    for (const auto &f : frames)
        detector.feed(f);
    ASSERT_TRUE(detector.open());
    const CastSummary &c = *detector.open();
    EXPECT_EQ(c.maxDepth, 80);
    EXPECT_EQ(c.maxDepthMs, 3000); // the first time it got there
    EXPECT_EQ(c.maxTension, 30);
    // The depth belongs to the frame with the highest tension. That peak comes on the way up at 60
    // m, after the deepest point, so it differs from the maximum depth of 80.
    EXPECT_EQ(c.maxTensionDepth, 60);
    EXPECT_EQ(c.maxTensionMs, 5000);
    EXPECT_EQ(c.maxPayoutSpeed, 7); // depth rising: 3, 7, 1
    EXPECT_EQ(c.maxHaulSpeed, 9);   // depth falling: 5, 9, 4; the still frame (2) counts neither
}

TEST(CastDetectorTest, ARestartMidCastContinuesFromTheCarriedState)
{
    const std::vector<HistoryFrame> before{{0, 0, 0, 0}, {1000, 1, 5, 50}, {2000, 1, 5, 5}};
    // The cast surfaced at 2000 in the first run. The frame at 9000 is 7 s later and still
    // settling, and the one at 12500 is 10.5 s later and ends the cast. This works only if the
    // time of the return is part of the carried state.
    const std::vector<HistoryFrame> after{{9000, 1, 8, 5}, {12'500, 1, 2, 5}};

    CastDetector straight(kThreshold, kSettle);
    CastDetector first(kThreshold, kSettle);
    for (const auto &f : before) {
        straight.feed(f);
        first.feed(f);
    }
    // What a restart restores: the carried state, not the detector object.
    CastDetector resumed(kThreshold, kSettle, first.state());
    std::vector<CastDetector::Change> changes;
    for (const auto &f : after) {
        straight.feed(f);
        changes.push_back(resumed.feed(f));
    }
    EXPECT_EQ(changes.back(), CastDetector::Change::Ended);
    EXPECT_EQ(resumed.lastEnded(), straight.lastEnded());
    EXPECT_EQ(resumed.lastEnded().endMs, 2000);
    // The tension of 8 arrives after the restart and while the cast is settling, and it still
    // counts towards the maximum.
    EXPECT_EQ(resumed.lastEnded().maxTension, 8);
    EXPECT_EQ(resumed.state().nextNumber, 2);
}

} // namespace
} // namespace kestrow
