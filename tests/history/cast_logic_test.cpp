/*
 * Checks the functions that turn casts and readings into display text and that pick the scale of
 * the plot, using tables of inputs and expected results with no database or window involved.
 */
#include "history/ui/cast_list.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

namespace kestrow {
namespace {

TEST(CastTextTest, StartIsShownInLocalTimeAndDurationsInHoursMinutesSeconds)
{
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Asia/Shanghai"); // UTC+8 all year
    // The C library takes up a changed TZ through tzset(), so each change of the variable is
    // followed by a call.
    tzset();
    EXPECT_EQ(castStartText(1'781'654'400'000), "2026-06-17 08:00:00"); // 00:00 UTC
    qputenv("TZ", saved);
    tzset();

    const auto summary = [](int number, std::int64_t start, std::optional<std::int64_t> end,
                            std::int64_t lastFrame = 0) {
        CastSummary c;
        c.number = number, c.startMs = start, c.endMs = end, c.lastFrameMs = lastFrame;
        return c;
    };
    // Durations are cut to whole seconds, not rounded: 59,999 ms gives 0:00:59. A cast without an
    // end is measured to its last frame, so 65,000 less 5,000 gives one minute.
    const std::vector<std::pair<CastSummary, QString>> cases{
        {summary(1, 0, 59'999), "0:00:59"},
        {summary(2, 1'000, 3'601'000), "1:00:00"},
        {summary(3, 0, 12 * 3'600'000 + 3 * 60'000 + 9'000), "12:03:09"},
        {summary(4, 5'000, std::nullopt, 65'000), "进行中 0:01:00"}, // running: so far
        {summary(5, 5'000, 4'000), "0:00:00"}, // a clock step backwards never shows a negative time
    };
    for (const auto &[cast, text] : cases)
        EXPECT_EQ(castDurationText(cast), text) << cast.number;
    EXPECT_EQ(depthText(1234.56), "1234.6 m");
    EXPECT_EQ(tensionText(4321.4), "4321 kg");
}

TEST(CastPlotScaleTest, RoundScaleIsTheNextOneTwoOrFive)
{
    // A value already on a step keeps it, and one just above moves up: 1 stays 1, while 1.01
    // becomes 2. Zero and negative values give 1, so the scale is still usable as a divisor.
    const std::vector<std::pair<double, double>> cases{
        {0, 1}, {-3, 1}, {0.3, 0.5}, {1, 1}, {1.01, 2}, {1999, 2000}, {2001, 5000}, {5500, 10000}};
    for (const auto &[value, scale] : cases)
        EXPECT_DOUBLE_EQ(roundScale(value), scale) << value;
}

} // namespace
} // namespace kestrow
