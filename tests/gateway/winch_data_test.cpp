/*
 * Tests the steps from payload text to displayed record one at a time, without providers or a
 * client. Hex text becomes bytes, bytes become speed, tension and depth, and a WinchData record
 * holds these together with a short log. Records are changed by making new ones, so the tests also
 * check when the log list is shared and when it must be a separate list.
 */
#include "gateway/winch_data.h"
#include "gateway/winch_data_frame.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

struct PayloadCase {
    const char *name;
    std::string text;
    bool ok;
    // Compared only when ok is true; a rejected text is checked for an error message instead.
    std::vector<std::uint8_t> bytes;
};

class HexPayloadTest : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(HexPayloadTest, ReadsExactlyTwoHexDigitsPerByte)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_EQ(readHexPayload(GetParam().text, bytes, error), GetParam().ok) << error;
    if (GetParam().ok) {
        EXPECT_EQ(bytes, GetParam().bytes);
    } else {
        EXPECT_FALSE(error.empty());
    }
}

// Empty text is a valid payload of no bytes. The last case gives its length explicitly, because a
// string built from the bare literal would end at the NUL and test "0" alone.
INSTANTIATE_TEST_SUITE_P(
    Payloads, HexPayloadTest,
    ::testing::Values(
        PayloadCase{"Empty", "", true, {}},
        PayloadCase{"Upper", "00FF7A", true, {0x00, 0xFF, 0x7A}},
        PayloadCase{"Lower", "00ff7a", true, {0x00, 0xFF, 0x7A}},
        PayloadCase{"OddLength", "0064003", false, {}}, PayloadCase{"OneChar", "F", false, {}},
        PayloadCase{"NotHex", "0G", false, {}},
        // A general integer reader would take these; a payload byte may not.
        PayloadCase{"LeadingBlank", " 7", false, {}}, PayloadCase{"TrailingBlank", "7 ", false, {}},
        PayloadCase{"TwoBlanks", "  ", false, {}}, PayloadCase{"Minus", "-1", false, {}},
        PayloadCase{"Plus", "+1", false, {}}, PayloadCase{"HexPrefix", "0x", false, {}},
        PayloadCase{"NulInside", std::string("0\0", 2), false, {}}),
    [](const auto &p) { return std::string(p.param.name); });

struct StatusCase {
    const char *name;
    std::vector<std::uint8_t> bytes;
    // Left empty when the payload must not be decoded; the test takes speed as the sign for all
    // three.
    std::optional<double> speed, tension, depth;
};

class StatusPayloadTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusPayloadTest, DecodesBigEndianUnsignedFields)
{
    const auto values = decodeStatusPayload(GetParam().bytes);
    ASSERT_EQ(values.has_value(), GetParam().speed.has_value());
    if (!values)
        return;
    // Exact comparison is fine here, as a double holds each 32-bit integer exactly.
    EXPECT_EQ(values->speed, *GetParam().speed);
    EXPECT_EQ(values->tension, *GetParam().tension);
    EXPECT_EQ(values->depth, *GetParam().depth);
}

// Bytes 0 and 1 are speed, 2 and 3 tension, 4 to 7 depth, with the high byte first: 00 64 is 100,
// 00 32 is 50 and 00 00 04 D2 is 1234. Fewer than eight bytes give no values, and bytes after the
// eighth are ignored. All ones must give 4294967295 for depth, not -1.
INSTANTIATE_TEST_SUITE_P(
    Frames, StatusPayloadTest,
    ::testing::Values(
        StatusCase{"Example", {0x00, 0x64, 0x00, 0x32, 0x00, 0x00, 0x04, 0xD2}, 100, 50, 1234},
        StatusCase{"AllOnesStaysPositive",
                   {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                   65535,
                   65535,
                   4294967295.0},
        StatusCase{"TenBytesUsesFirstEight",
                   {0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0xAA, 0xBB},
                   1,
                   2,
                   3},
        StatusCase{"SevenBytesIsNotDecoded", {0, 1, 0, 2, 0, 0, 3}, {}, {}, {}},
        StatusCase{"NoBytes", {}, {}, {}, {}}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(WinchDataTest, StartsWithThreeLogLinesAndZeroValues)
{
    const WinchData data;
    EXPECT_EQ(data.logs, (QStringList{"good", "better", "best"}));
    EXPECT_EQ(data.speed, 0.0);
    EXPECT_EQ(data.tension, 0.0);
    EXPECT_EQ(data.depth, 0.0);
}

TEST(WinchDataTest, CopyWithChangesOnlyTheGivenValuesAndSharesTheLog)
{
    const WinchData base = WinchData{}.copyWith(1, 2, 3);
    // An empty or omitted argument keeps the old value, so only tension changes. The log is not
    // copied but shares its storage with the base record.
    const WinchData next = base.copyWith({}, 20);
    EXPECT_EQ(next.speed, 1.0);
    EXPECT_EQ(next.tension, 20.0);
    EXPECT_EQ(next.depth, 3.0);
    EXPECT_TRUE(next.logs.isSharedWith(base.logs));
}

TEST(WinchDataTest, AddLogKeepsTheElevenNewestLinesInANewList)
{
    WinchData data = WinchData{}.copyWith(5);
    for (int i = 1; i <= 20; ++i) {
        const WinchData next = data.addLog(QString::number(i));
        // Older records may still be in use, so adding a line must leave their list alone.
        EXPECT_FALSE(next.logs.isSharedWith(data.logs));
        EXPECT_EQ(next.speed, 5.0);
        data = next;
        // Three initial lines and eight new ones make eleven, so "good" is still there. The ninth
        // pushes it out, and after twenty only 10 to 20 remain.
        if (i == 8) {
            EXPECT_EQ(data.logs.first(), "good");
        }
        if (i == 9) {
            EXPECT_EQ(data.logs.first(), "better");
        }
    }
    QStringList expected;
    for (int i = 10; i <= 20; ++i)
        expected.append(QString::number(i));
    EXPECT_EQ(data.logs, expected);
}

} // namespace
} // namespace kestrow
