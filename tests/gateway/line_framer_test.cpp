/*
 * Drives LineFramer with chunks of bytes, split as a socket might split them, and checks which
 * lines come out. The helper frame() feeds the reads in order to one framer and records both kinds
 * of sink callback in a single list, so the order of kept and dropped lines is compared as well.
 * The parameterised cases cover terminators, chunk borders and the size limit. The separate tests
 * look at the buffered byte count, a custom limit and the end of the stream.
 */
#include "gateway/line_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrow {
namespace {

// Lines are shown as "<text>", a dropped over-long line as "#overlong".
std::vector<std::string> frame(const std::vector<std::string> &reads, bool end = true)
{
    std::vector<std::string> out;
    LineFramer framer;
    LineFramer::Sink sink;
    // The view is copied into a string at once, so the result does not depend on how long the
    // bytes behind it stay valid.
    sink.onLine = [&](std::string_view line) { out.emplace_back(line); };
    sink.onOverlong = [&](std::size_t) { out.emplace_back("#overlong"); };
    for (const auto &read : reads)
        framer.feed(read, sink);
    // Without finish() an unterminated tail is not reported: "a\nb" gives only "a" when end is
    // false, and "a", "b" when it is true.
    if (end)
        framer.finish(sink);
    return out;
}

struct FramingCase {
    const char *name;
    std::vector<std::string> reads;
    std::vector<std::string> lines;
};

class FramingTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(FramingTest, SplitsReadsIntoLines)
{
    EXPECT_EQ(frame(GetParam().reads), GetParam().lines);
}

// Exactly the limit: a line of this length is still delivered, and one more byte makes it
// over-long.
const std::string kBig(LineFramer::kMaxLineBytes, 'x');

// LF, CR and CRLF each end one line, even when the pair is split: "a\r" then "\nb\n" gives "a",
// "b", so a final CR must be remembered, also past an empty read. "\n\r" is two terminators and
// gives two empty lines. An over-long line is reported once, and framing resumes after its
// terminator, so "yy\rz\n" still yields "z".
INSTANTIATE_TEST_SUITE_P(
    Reads, FramingTest,
    ::testing::Values(FramingCase{"LfBetween", {"a\nb"}, {"a", "b"}},
                      FramingCase{"LfAtEnd", {"a\n"}, {"a"}},
                      FramingCase{"CrLf", {"a\r\nb\r\n"}, {"a", "b"}},
                      FramingCase{"LoneCr", {"a\rb"}, {"a", "b"}},
                      FramingCase{"EmptyBetweenLfs", {"a\n\nb"}, {"a", "", "b"}},
                      FramingCase{"OnlyLf", {"\n"}, {""}}, FramingCase{"LfCr", {"\n\r"}, {"", ""}},
                      FramingCase{"OnlyCrLf", {"\r\n"}, {""}}, FramingCase{"EmptyRead", {""}, {}},
                      FramingCase{"SplitMidLine", {"{\"a\":", "1}\n{}\n"}, {"{\"a\":1}", "{}"}},
                      FramingCase{"SplitIntoBytes", {"a", "b", "c", "\n"}, {"abc"}},
                      FramingCase{"CrThenLfNextRead", {"a\r", "\nb\n"}, {"a", "b"}},
                      FramingCase{"CrEmptyReadThenLf", {"a\r", "", "\nb\n"}, {"a", "b"}},
                      FramingCase{"CrThenCrNextRead", {"a\r", "\rb\n"}, {"a", "", "b"}},
                      FramingCase{"MultiByteCharSplit", {"\xE4\xB8", "\xAD\n"}, {"\xE4\xB8\xAD"}},
                      FramingCase{"TailAtEndIsLastLine", {"a\nb"}, {"a", "b"}},
                      FramingCase{"LongestLineKept", {kBig + "\n"}, {kBig}},
                      FramingCase{"LongestLineKeptAcrossReads",
                                  {kBig.substr(0, 100), kBig.substr(100) + "\nz\n"},
                                  {kBig, "z"}},
                      FramingCase{"OverlongInOneRead", {kBig + "y\nz\n"}, {"#overlong", "z"}},
                      FramingCase{
                          "OverlongAcrossReads", {kBig, "yy", "yy\rz\n"}, {"#overlong", "z"}},
                      FramingCase{"OverlongUnterminatedAtEnd", {kBig, "y"}, {"#overlong"}}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(LineFramerTest, HoldsOnlyTheUnterminatedTail)
{
    LineFramer framer;
    LineFramer::Sink sink;
    int lines = 0;
    sink.onLine = [&](std::string_view) { ++lines; };
    framer.feed("one\ntwo\nthr", sink);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(framer.bufferedBytes(), 3u);
}

TEST(LineFramerTest, NeverBuffersMoreThanTheLimitWhileDroppingALine)
{
    LineFramer framer;
    LineFramer::Sink sink;
    int overlong = 0;
    sink.onLine = [](std::string_view) {};
    sink.onOverlong = [&](std::size_t) { ++overlong; };
    const std::string block(4096, 'q');
    // All 1000 blocks belong to one line, so the drop must be reported once and not once per
    // block.
    for (int i = 0; i < 1000; ++i) { // 4 MB without a terminator
        framer.feed(block, sink);
        ASSERT_LE(framer.bufferedBytes(), LineFramer::kMaxLineBytes);
    }
    EXPECT_EQ(overlong, 1);
}

TEST(LineFramerTest, AGivenLimitDropsLongerLinesOnly)
{
    LineFramer framer(4);
    std::vector<std::string> out;
    LineFramer::Sink sink;
    sink.onLine = [&](std::string_view line) { out.emplace_back(line); };
    sink.onOverlong = [&](std::size_t) { out.emplace_back("#overlong"); };
    // With a limit of 4, "abcd" just fits. "ab" and "cde" join to five bytes across two reads and
    // are dropped, and "z" is completed by the last read.
    for (const char *read : {"abcd\nab", "cde\nz", "\n"})
        framer.feed(read, sink);
    EXPECT_EQ(out, (std::vector<std::string>{"abcd", "#overlong", "z"}));
}

TEST(LineFramerTest, EndWithoutTailGivesNoLine)
{
    // A terminated last line leaves no tail, so finish() must not add an empty line.
    EXPECT_EQ(frame({"a\n"}, true), (std::vector<std::string>{"a"}));
    EXPECT_EQ(frame({"a\nb"}, false), (std::vector<std::string>{"a"}));
}

} // namespace
} // namespace kestrow
