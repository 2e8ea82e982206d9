/*
 * Checks parseDecimal against a table of texts, each paired with the double it must give or with
 * no value where the text must be refused. The table runs through one parameterized test that
 * compares value and sign. NaN and very long digit runs have tests of their own, since the first
 * cannot be compared with == and the second are built at run time.
 */
#include "keypad/decimal_text.h"

#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrow {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// An empty value means the text must be refused, which differs from reading it as zero.
struct Reading {
    const char *text;
    std::optional<double> value;
};

class ParseDecimalTest : public ::testing::TestWithParam<Reading> {};

TEST_P(ParseDecimalTest, ReadsTheGrammarAndNothingElse)
{
    const Reading r = GetParam();
    const std::optional<double> got = parseDecimal(QString::fromUtf8(r.text));
    ASSERT_EQ(got.has_value(), r.value.has_value()) << r.text;
    if (got) {
        EXPECT_EQ(*got, *r.value) << r.text;
        // -0.0 == 0.0 holds, so only the sign bit tells "-000" from "000".
        EXPECT_EQ(std::signbit(*got), std::signbit(*r.value)) << r.text;
    }
}

// Too large a number is read as infinity and too small a one as zero, both keeping their sign;
// neither is refused. "4.9e-324" and 5e-324 round to the same smallest double. A zero stays zero
// whatever its exponent.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDecimalTest,
    ::testing::Values(
        // What the keypad can type.
        Reading{"", std::nullopt}, Reading{"-", std::nullopt}, Reading{".", std::nullopt},
        Reading{"-.", std::nullopt}, Reading{"5.", 5}, Reading{".5", 0.5}, Reading{"-1.5", -1.5},
        Reading{"007", 7}, Reading{"-000", -0.0}, Reading{"1280", 1280}, Reading{"0.1", 0.1},
        Reading{"123456789012345678901234567890", 1.2345678901234568e29},
        // Exponents, signs and white space.
        Reading{"1e21", 1e21}, Reading{"1.5e-7", 1.5e-7}, Reading{"2E+3", 2000}, Reading{"+4", 4},
        Reading{" \t 8 \n", 8}, Reading{"1e", std::nullopt}, Reading{"1e+", std::nullopt},
        Reading{"e5", std::nullopt}, Reading{".e1", std::nullopt}, Reading{"1.2.3", std::nullopt},
        Reading{"--1", std::nullopt}, Reading{"+-1", std::nullopt}, Reading{"1 2", std::nullopt},
        Reading{"0x10", std::nullopt}, Reading{"1,5", std::nullopt}, Reading{"١", std::nullopt},
        Reading{"1_000", std::nullopt},
        // The textual forms, and the ends of the double range.
        Reading{"Infinity", kInfinity}, Reading{"-Infinity", -kInfinity},
        Reading{"inf", std::nullopt}, Reading{"nan", std::nullopt}, Reading{"1e309", kInfinity},
        Reading{"-1e99999999999999999999", -kInfinity}, Reading{"1e-400", 0.0},
        Reading{"-1e-99999999999999999999", -0.0}, Reading{"4.9e-324", 5e-324},
        Reading{"1.7976931348623157e308", 1.7976931348623157e308},
        Reading{"0.000000000000000000000000001e-300", 0.0}, Reading{"0e999999", 0.0}));

TEST(ParseDecimalNaNTest, ReadsNotANumber)
{
    const auto value = parseDecimal(u"NaN");
    ASSERT_TRUE(value);
    EXPECT_TRUE(std::isnan(*value));
}

// 400 nines are about 1e400, beyond the largest double of about 1.8e308. A 1 after 400 zeros is
// 1e-401, below the smallest, and gives 0.
TEST(ParseDecimalLongTest, ADigitRunBeyondTheRangeIsInfinite)
{
    EXPECT_EQ(parseDecimal(QString(400, u'9')), kInfinity);
    EXPECT_EQ(parseDecimal(QStringLiteral("0.") + QString(400, u'0') + u'1'), 0.0);
}

} // namespace
} // namespace kestrow
