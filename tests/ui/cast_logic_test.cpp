/*
 * Checks the plain functions behind the cast history without a window: the texts for start,
 * duration, depth and tension, the reduction of samples to plot columns, the search for peaks and
 * the rounding of an axis scale. Samples are built in memory and passed straight in, so the tests
 * share no data.
 */
#include "history/ui/cast_list.h"
#include "history/ui/plot_decimation.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

namespace kestrow {
namespace {

TEST(CastTextTest, StartIsShownInLocalTimeAndDurationsInHoursMinutesSeconds)
{
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Asia/Shanghai"); // UTC+8 all year
    // Makes the C library read the new TZ before the time is formatted.
    tzset();
    EXPECT_EQ(castStartText(1'781'654'400'000), "2026-06-17 08:00:00"); // 00:00 UTC
    qputenv("TZ", saved);
    tzset();

    // Part seconds are cut off, not rounded: 59'999 ms reads 0:00:59. An end of -1 marks a cast
    // that is still running.
    const std::vector<std::pair<CastSummary, QString>> cases{
        {{1, 0, 59'999}, "0:00:59"},
        {{2, 1'000, 3'601'000}, "1:00:00"},
        {{3, 0, 12 * 3'600'000 + 3 * 60'000 + 9'000}, "12:03:09"},
        {{4, 5'000, -1}, "进行中"},
        {{5, 5'000, 4'000}, "0:00:00"}, // a clock step backwards never shows a negative time
    };
    for (const auto &[cast, text] : cases)
        EXPECT_EQ(castDurationText(cast), text) << cast.number;
    EXPECT_EQ(depthText(1234.56), "1234.6 m");
    EXPECT_EQ(tensionText(4321.4), "4321 kg");
}

TEST(PlotDecimationTest, EveryPeakSurvivesInItsColumnInTimeOrder)
{
    // 10 columns over 0..999 ms, 100 frames per column; single-frame spikes in two columns.
    std::vector<CastSample> samples;
    for (qint64 ms = 0; ms < 1000; ++ms)
        samples.push_back({ms, 10, 100});
    // One sample per millisecond makes the index the time as well, so 250 falls in column 250 /
    // 100 = 2.
    samples[250].depth = 99;     // column 2
    samples[730].tension = 5000; // column 7
    samples[731].tension = 1;
    const auto columns = decimateColumns(samples, 0, 999, 10);
    ASSERT_EQ(columns.size(), 10u);
    EXPECT_EQ(columns[2].depth.high, 99);
    EXPECT_EQ(columns[2].depth.low, 10);
    EXPECT_EQ(columns[3].depth.high, 10);
    EXPECT_EQ(columns[7].tension.high, 5000);
    EXPECT_EQ(columns[7].tension.low, 1);
    EXPECT_EQ(columns[7].tension.first(), 5000); // the spike came before the dip
    EXPECT_FALSE(columns[9].empty);

    const SeriesPeaks peaks = findPeaks(samples);
    EXPECT_EQ(peaks.maxDepthMs, 250);
    EXPECT_EQ(peaks.maxTensionMs, 730);
}

TEST(PlotDecimationTest, GapsStayEmptyAndFramesOutsideTheRangeAreSkipped)
{
    // Four columns of 250 ms put 0 in the first and 950 in the last. The frames at -5 and 1000
    // carry far larger values, so either one leaking in would show as a wrong peak.
    const std::vector<CastSample> samples{{-5, 500, 500}, {0, 1, 1}, {950, 2, 2}, {1000, 700, 700}};
    const auto columns = decimateColumns(samples, 0, 999, 4);
    EXPECT_EQ(columns[0].depth.high, 1);
    EXPECT_TRUE(columns[1].empty);
    EXPECT_TRUE(columns[2].empty);
    EXPECT_EQ(columns[3].depth.high, 2);
    EXPECT_TRUE(decimateColumns(samples, 0, 999, 0).empty());
    EXPECT_EQ(decimateColumns(samples, 10, 5, 3).size(), 3u); // an empty range: all gaps
}

TEST(PlotDecimationTest, RoundScaleIsTheNextOneTwoOrFive)
{
    // The scale is 1, 2 or 5 times a power of ten and not below the value: 1999 gives 2000, 2001
    // gives 5000. Zero and negative values give 1.
    const std::vector<std::pair<double, double>> cases{
        {0, 1}, {-3, 1}, {0.3, 0.5}, {1, 1}, {1.01, 2}, {1999, 2000}, {2001, 5000}, {5500, 10000}};
    for (const auto &[value, scale] : cases)
        EXPECT_DOUBLE_EQ(roundScale(value), scale) << value;
}

} // namespace
} // namespace kestrow
