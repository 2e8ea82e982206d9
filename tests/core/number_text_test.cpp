/*
 * Turns doubles into text in two ways and checks each result against a table of exact strings. One
 * form writes the shortest digits that read back as the same double and keeps ".0" on whole
 * numbers; the other writes whole numbers without a fraction. Both tables share one row type, and
 * googletest runs the test body once per row.
 */
#include "core/constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace kestrow {
namespace {

struct NumberCase {
    double value;
    const char *text;
    // googletest prints a parameter through this operator, so a failing row is named by its
    // expected text.
    friend std::ostream &operator<<(std::ostream &os, const NumberCase &c) { return os << c.text; }
};

class NumberTextTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTest, WritesTheShortestRoundTripForm)
{
    EXPECT_EQ(numberTextStd(GetParam().value), GetParam().text);
}

// The rows stand on both sides of the switch to exponents: 1e20 is written out and 1e21 is not,
// 0.000001 is written out and 1e-7 is not. 123456789012345678901.0 gets 17 significant digits,
// with zeros filling the other places.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberTextTest,
    ::testing::Values(NumberCase{1280, "1280.0"}, NumberCase{0.5, "0.5"},
                      NumberCase{0.000001, "0.000001"}, NumberCase{1e-7, "1e-7"},
                      NumberCase{1.5e-7, "1.5e-7"}, NumberCase{1e21, "1e+21"},
                      NumberCase{1e20, "100000000000000000000.0"},
                      NumberCase{123456789012345678901.0, "123456789012345680000.0"},
                      NumberCase{0.0, "0.0"}, NumberCase{-0.0, "-0.0"}, NumberCase{-3, "-3.0"},
                      NumberCase{12.5, "12.5"}, NumberCase{0.1, "0.1"}, NumberCase{-1.5, "-1.5"},
                      NumberCase{1.0 / 3, "0.3333333333333333"},
                      NumberCase{4294967295.0, "4294967295.0"}, NumberCase{2.5e-6, "0.0000025"},
                      NumberCase{1.7976931348623157e308, "1.7976931348623157e+308"},
                      NumberCase{5e-324, "5e-324"}, NumberCase{-1.25e25, "-1.25e+25"},
                      NumberCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                      NumberCase{std::numeric_limits<double>::infinity(), "Infinity"},
                      NumberCase{-std::numeric_limits<double>::infinity(), "-Infinity"}));

// A fixture of its own keeps the tables apart, because the same value has different texts: 1280 is
// "1280.0" above and "1280" here.
class FormatTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FormatTest, DropsTheFractionOfIntegralValuesOnly)
{
    EXPECT_EQ(format(GetParam().value).toStdString(), GetParam().text);
}

// Negative zero loses its sign here. -2^63 fits a signed 64-bit integer and is written exactly,
// while 2^63 is one past the largest and falls back to the round-trip digits with ".0".
INSTANTIATE_TEST_SUITE_P(
    Table, FormatTest,
    ::testing::Values(NumberCase{1280, "1280"}, NumberCase{-3, "-3"}, NumberCase{-0.0, "0"},
                      NumberCase{0.5, "0.5"}, NumberCase{2.5, "2.5"}, NumberCase{3.0, "3"},
                      NumberCase{-1.5, "-1.5"}, NumberCase{1e21, "1e+21"},
                      NumberCase{-9223372036854775808.0, "-9223372036854775808"},
                      NumberCase{9223372036854775808.0, "9223372036854776000.0"}));

} // namespace
} // namespace kestrow
