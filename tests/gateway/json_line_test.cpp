/*
 * Checks the decoder that turns one line of text into a message: which lines it accepts, what it
 * says about the others, and how it reads numbers. The two tables run through decodeJsonLine(),
 * which returns success and fills either the message or an error text. The tests after them cover
 * the order of members, infinities inside a larger line and the search for the first invalid UTF-8
 * byte.
 */
#include "gateway/json_line.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kestrow {
namespace {

// The object is the first level and the arrays are the rest: nested(3) gives {"a":[[0]]}. The
// depth must be at least 1, because depth - 1 is used as a length.
std::string nested(int depth)
{
    return "{\"a\":" + std::string(static_cast<std::size_t>(depth - 1), '[') + "0" +
           std::string(static_cast<std::size_t>(depth - 1), ']') + "}";
}

// The error part is searched for, not compared whole, so the wording around it may change. It is
// not looked at when the line is accepted.
struct DecodeCase {
    const char *name;
    std::string line;
    bool ok;
    std::string errorPart; // a piece of the error text when !ok
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, AcceptsOnlyObjectsWithinLimits)
{
    Message message;
    std::string error;
    const bool ok = decodeJsonLine(GetParam().line, message, error);
    EXPECT_EQ(ok, GetParam().ok) << error;
    if (!GetParam().ok) {
        EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
    }
}

// The long run of brackets is unfinished as well as too deep, and depth is what gets reported. The
// cut character likewise counts as bad UTF-8 before it counts as cut JSON. Byte 6 is counted from
// zero: the six bytes {"t":" come first. The encoding cases are a two-byte form of a one-byte
// character, a surrogate (U+D800) and a value past the last code point (U+110000).
INSTANTIATE_TEST_SUITE_P(
    Lines, DecodeTest,
    ::testing::Values(
        DecodeCase{"EmptyObject", "{}", true, ""},
        DecodeCase{"SurroundingWhiteSpace", " \t{\"a\":1} ", true, ""},
        DecodeCase{"Empty", "", false, "parse error"},
        DecodeCase{"Blank", "   ", false, "parse error"},
        DecodeCase{"Array", "[1,2]", false, "not a JSON object: array"},
        DecodeCase{"Number", "42", false, "not a JSON object: number"},
        DecodeCase{"Text", "\"x\"", false, "not a JSON object: string"},
        DecodeCase{"Null", "null", false, "not a JSON object: null"},
        DecodeCase{"TrailingGarbage", "{} x", false, "parse error"},
        DecodeCase{"TwoObjects", "{}{}", false, "parse error"},
        DecodeCase{"Truncated", "{\"evt\":", false, "parse error"},
        DecodeCase{"Comment", "{} // no", false, "parse error"},
        DecodeCase{"Depth64", nested(64), true, ""},
        DecodeCase{"Depth65", nested(65), false, "deeper than 64"},
        DecodeCase{"VeryDeep", std::string(100000, '['), false, "deeper than 64"},
        DecodeCase{"Utf8Text", "{\"t\":\"\xE4\xB8\xAD\"}", true, ""},
        DecodeCase{"BadUtf8InText", "{\"t\":\"\xC3\x28\"}", false, "UTF-8 at byte 6"},
        DecodeCase{"Overlong", "{\"t\":\"\xC0\xAF\"}", false, "UTF-8"},
        DecodeCase{"Surrogate", "{\"t\":\"\xED\xA0\x80\"}", false, "UTF-8"},
        DecodeCase{"AboveUnicode", "{\"t\":\"\xF4\x90\x80\x80\"}", false, "UTF-8"},
        DecodeCase{"CutSequence", "{\"t\":\"\xE4\xB8", false, "UTF-8"},
        // Numbers beyond the double range are read as infinities, but only valid ones.
        DecodeCase{"OverflowInBadNumber", "{\"r\":1e400.5}", false, "overflow"},
        DecodeCase{"OverflowThenSyntaxError", "{\"r\":1e400,}", false, "parse error"},
        DecodeCase{"OverflowAtTop", "1e400", false, "not a JSON object: number"}),
    [](const auto &p) { return std::string(p.param.name); });

// Integer says which kind the decoder must choose; when it is false the number must be a real,
// even one without a fraction or an exponent.
struct NumberCase {
    const char *name;
    std::string text;
    bool integer;
    double value;
};

class NumberKindTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberKindTest, IntegersAreSigned64BitAndEverythingElseReal)
{
    Message message;
    std::string error;
    ASSERT_TRUE(decodeJsonLine("{\"n\":" + GetParam().text + "}", message, error)) << error;
    const Message &n = message["n"];
    EXPECT_EQ(n.is_number_integer(), GetParam().integer);
    // The JSON library by itself stores a non-negative integer as unsigned, so this holds only
    // because the decoder makes it signed.
    EXPECT_FALSE(n.is_number_unsigned()); // decoded integers are always signed
    EXPECT_EQ(n.is_number_float(), !GetParam().integer);
    // Exact comparison on purpose; infinities compare equal to themselves.
    EXPECT_EQ(n.get<double>(), GetParam().value);
}

// The limits are 2^63 - 1 and -2^63; one step beyond either is a real. Near there a double cannot
// hold the last digit, so 9223372036854775807 and 9223372036854775808 compare equal as doubles and
// only the kind tells them apart. The long texts are a 1 with 400 zeros and a minus with 401
// nines, integers in form but infinite as doubles. Too small a number becomes 0 and is no error.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberKindTest,
    ::testing::Values(
        NumberCase{"Small", "256", true, 256.0}, NumberCase{"Negative", "-3", true, -3.0},
        NumberCase{"WithFraction", "256.0", false, 256.0},
        NumberCase{"WithExponent", "1e2", false, 100.0},
        NumberCase{"Int64Max", "9223372036854775807", true, 9223372036854775807.0},
        NumberCase{"Int64Min", "-9223372036854775808", true, -9223372036854775808.0},
        NumberCase{"TwoTo63", "9223372036854775808", false, 9223372036854775808.0},
        NumberCase{"Uint64Max", "18446744073709551615", false, 18446744073709551615.0},
        NumberCase{"BeyondUint64", "36893488147419103232", false, 36893488147419103232.0},
        NumberCase{"BelowInt64Min", "-9223372036854775809", false, -9223372036854775808.0},
        NumberCase{"BeyondDouble", "1e400", false, std::numeric_limits<double>::infinity()},
        NumberCase{"BeyondDoubleNegative", "-1.5E+999", false,
                   -std::numeric_limits<double>::infinity()},
        NumberCase{"IntegerBeyondDouble", std::string(400, '0').insert(0, 1, '1'), false,
                   std::numeric_limits<double>::infinity()},
        NumberCase{"NegativeIntegerBeyondDouble", "-9" + std::string(400, '9'), false,
                   -std::numeric_limits<double>::infinity()},
        NumberCase{"UnderflowIsZero", "1e-400", false, 0.0}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(JsonLineTest, KeepsMemberOrderAndADuplicateKeyKeepsItsFirstPlaceWithTheLaterValue)
{
    Message message;
    std::string error;
    // The key z comes twice, first with 1 and then with 3: it keeps the first position and takes
    // the value 3. The inner object has y before b, so sorted keys would show there as well.
    ASSERT_TRUE(decodeJsonLine(R"({"z":1,"a":2,"z":3,"m":{"y":0,"b":1}})", message, error));
    std::vector<std::string> keys;
    for (auto it = message.begin(); it != message.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_EQ(message["z"], 3);
    EXPECT_EQ(message["m"].begin().key(), "y");
}

TEST(JsonLineTest, InfinitiesKeepTheirPlacesAndLeaveTextAndOtherNumbersAlone)
{
    Message message;
    std::string error;
    // Number-like text stands where it must not be touched: in a string, after an escaped quote
    // and as a key. Between them are real overflows of both signs; 1E+309 is just past the largest
    // double, about 1.8e308.
    const std::string line =
        R"({"t":"1e400 \"2e999\"","a":[1,-1e400,2.5,1E+309],"i":-7,"1e999":1e999})";
    ASSERT_TRUE(decodeJsonLine(line, message, error)) << error;
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(message["t"], "1e400 \"2e999\"");
    ASSERT_EQ(message["a"].size(), 4u);
    EXPECT_EQ(message["a"][0].get<std::int64_t>(), 1);
    EXPECT_EQ(message["a"][1].get<double>(), -inf);
    EXPECT_EQ(message["a"][2].get<double>(), 2.5);
    EXPECT_EQ(message["a"][3].get<double>(), inf);
    // An overflow elsewhere in the line must not turn ordinary integers into reals.
    EXPECT_TRUE(message["i"].is_number_integer());
    EXPECT_EQ(message["i"].get<std::int64_t>(), -7);
    EXPECT_EQ(message["1e999"].get<double>(), inf);
    std::vector<std::string> keys;
    for (auto it = message.begin(); it != message.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"t", "a", "i", "1e999"}));
}

TEST(JsonLineTest, FindsTheFirstBadByteAfterALongAsciiRun)
{
    // 37 is no multiple of 8, 16 or 32, so a scan that takes plain ASCII in blocks has to finish
    // the run byte by byte and still give the exact place. The second text ends in a valid
    // four-byte character, for which the answer is npos.
    const std::string text = std::string(37, 'a') + "\xFF" + "b";
    EXPECT_EQ(findInvalidUtf8(text), 37u);
    EXPECT_EQ(findInvalidUtf8(std::string(37, 'a') + "\xF0\x9F\x98\x80"), std::string_view::npos);
}

} // namespace
} // namespace kestrow
