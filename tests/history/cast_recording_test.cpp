// Casts in the history on a real database: numbered as the winch display numbers them, taken
// up across a restart, with their peaks and their plotted series.
#include "history_fixture.h"

#include <QDateTime>

namespace kestrow::testing {
namespace {

using HistoryServiceTest = HistoryFixture;

TEST_F(HistoryServiceTest, ACastRunningAtARestartIsTakenUpAndEndsWithFiguresFromBothRuns)
{
    const std::int64_t t0 = m_now;
    {
        auto history = start();
        history->recordFrame(t0, 0, 1, 0);
        history->recordFrame(t0 + 1000, 5, 40, 30);
        history->recordFrame(t0 + 2000, 5, 20, 80);
        EXPECT_EQ(history->state().castNumber, 1);
        EXPECT_EQ(history->state().castStartMs, t0 + 1000);
        history->dispose();
    }
    auto history = start();
    EXPECT_EQ(history->state().castNumber, 1);
    EXPECT_EQ(history->state().peakTension, 40); // the cast's peak so far, from the database
    history->recordFrame(t0 + 60'000, 7, 90, 50);
    history->recordFrame(t0 + 61'000, 9, 10, 5);
    history->recordFrame(t0 + 71'000, 0, 1, 4);
    EXPECT_EQ(history->state().castNumber, std::nullopt);
    flush(*history);

    const auto list = casts(*history);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].number, 1);
    EXPECT_EQ(list[0].startMs, t0 + 1000);
    EXPECT_EQ(list[0].endMs, t0 + 61'000);
    EXPECT_EQ(list[0].maxDepth, 80);
    EXPECT_EQ(list[0].maxTension, 90);
    EXPECT_EQ(list[0].maxTensionDepth, 50);
    EXPECT_EQ(list[0].maxPayoutSpeed, 5);
    EXPECT_EQ(list[0].maxHaulSpeed, 9);
}

// Regression: a bridge screen numbered the winch display's casts #3 and #4 as #1 and #2. A
// follower takes the winch display's numbers, for the running cast and the ones after it.
TEST_F(HistoryServiceTest, AFollowerNumbersItsCastsAsTheWinchDisplayDoes)
{
    auto history = start();
    const std::int64_t t0 = m_now;
    history->recordFrame(t0, 0, 1, 0);
    history->recordFrame(t0 + 1000, 5, 40, 30); // found here first, as this display's #1
    flush(*history);
    EXPECT_EQ(history->state().castNumber, 1);
    history->takeCastNumber(3, true); // the winch display's running cast
    EXPECT_EQ(history->state().castNumber, 3);
    history->recordFrame(t0 + 2000, 5, 20, 80);
    history->recordFrame(t0 + 3000, 0, 1, 0);
    history->recordFrame(t0 + 14'000, 0, 1, 0); // settled: #3 ends
    history->takeCastNumber(3, false);          // its end, as the winch display says it
    history->recordFrame(t0 + 20'000, 5, 40, 30);
    EXPECT_EQ(history->state().castNumber, 4); // the next one follows on
    history->recordFrame(t0 + 21'000, 0, 1, 0);
    history->recordFrame(t0 + 40'000, 0, 1, 0);
    history->takeCastNumber(9, true); // the next starts there before any frame shows it here
    history->recordFrame(t0 + 41'000, 5, 40, 30);
    EXPECT_EQ(history->state().castNumber, 9);
    flush(*history);

    std::vector<int> numbers;
    for (const CastSummary &cast : casts(*history))
        numbers.push_back(cast.number);
    EXPECT_EQ(numbers, (std::vector<int>{9, 4, 3})); // newest first, no #1 left behind
    const auto third = casts(*history).back();
    EXPECT_EQ(third.startMs, t0 + 1000);
    EXPECT_EQ(third.maxDepth, 80);
}

TEST_F(HistoryServiceTest, PeaksResetWhenACastBeginsAndRunOnAfterItEnds)
{
    auto history = start();
    const std::int64_t t0 = m_now;
    history->recordFrame(t0, 8, 70, 0); // before any cast: since start-up
    EXPECT_EQ(history->state().peakSpeed, 8);
    EXPECT_EQ(history->state().peakTension, 70);
    history->recordFrame(t0 + 100, 2, 5, 20);
    EXPECT_EQ(history->state().peakSpeed, 2);
    EXPECT_EQ(history->state().peakTension, 5);
    history->recordFrame(t0 + 200, 3, 9, 30);
    history->recordFrame(t0 + 300, 1, 6, 0);
    history->recordFrame(t0 + 20'000, 1, 6, 0);
    EXPECT_FALSE(history->state().castNumber);
    EXPECT_EQ(history->state().peakTension, 9);
    history->recordFrame(t0 + 21'000, 1, 2, 15);
    EXPECT_EQ(history->state().castNumber, 2);
    EXPECT_EQ(history->state().peakTension, 2);
}

TEST_F(HistoryServiceTest, ACastSeriesKeepsEveryPeakAtAnyWidth)
{
    auto history = start();
    const std::int64_t t0 = m_now;
    history->recordFrame(t0, 0, 0, 0);
    // 20 s at 50 Hz with one single-frame spike in tension and one in depth.
    for (int i = 1; i <= 1000; ++i)
        history->recordFrame(t0 + i * 20, 1, i == 437 ? 99 : 10 + i % 3, i == 733 ? 500 : 50);
    history->recordFrame(t0 + 21'000, 0, 0, 0);
    history->recordFrame(t0 + 32'000, 0, 0, 0);
    flush(*history);

    for (int width : {1, 7, 100, 5000}) {
        SCOPED_TRACE(width);
        CastSeries series;
        bool done = false;
        history->readCastSeries(1, width, [&](CastSeries s) {
            series = std::move(s);
            done = true;
        });
        ASSERT_TRUE(processEventsUntil([&done] { return done; }));
        ASSERT_TRUE(series.error.isEmpty()) << series.error.toStdString();
        ASSERT_FALSE(series.columns.empty());
        EXPECT_LE(series.columns.size(), static_cast<std::size_t>(width));
        double tensionMax = 0, depthMax = 0;
        for (const auto &c : series.columns) {
            tensionMax = std::max(tensionMax, c.tensionMax);
            depthMax = std::max(depthMax, c.depthMax);
        }
        EXPECT_EQ(tensionMax, 99);
        EXPECT_EQ(depthMax, 500);
    }
}

TEST_F(HistoryServiceTest, ALongCastIsPlottedFromTheSecondsWithItsPeaks)
{
    auto history = start();
    const std::int64_t t0 = m_now;
    // Two hours at 1 Hz: a column of a 100-wide plot spans 72 s, so the aggregates serve.
    for (int i = 0; i <= 7200; ++i)
        history->recordFrame(t0 + i * 1000, 1, i == 3001 ? 77 : 10, i == 0 ? 0 : 20 + i % 5);
    flush(*history);
    // Frames of the cast's time span are pruned: the aggregates alone must still draw it.
    {
        sql::Db db(dbPath(), false);
        db.exec("DELETE FROM frames");
    }
    CastSeries series;
    bool done = false;
    history->readCastSeries(1, 100, [&](CastSeries s) {
        series = std::move(s);
        done = true;
    });
    ASSERT_TRUE(processEventsUntil([&done] { return done; }));
    ASSERT_TRUE(series.error.isEmpty()) << series.error.toStdString();
    EXPECT_LE(series.columns.size(), 100u);
    EXPECT_GE(series.columns.size(), 99u);
    double tensionMax = 0;
    for (const auto &c : series.columns)
        tensionMax = std::max(tensionMax, c.tensionMax);
    EXPECT_EQ(tensionMax, 77);
}

} // namespace
} // namespace kestrow::testing
