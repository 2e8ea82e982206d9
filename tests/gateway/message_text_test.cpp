/*
 * Decodes JSON lines and checks the text the log shows for them: no quotes around keys or strings,
 * no escapes, and reals kept apart from integers. Going through decodeJsonLine() instead of
 * building messages by hand ties the text to the number types and key order that the decoder
 * produces.
 */
#include "gateway/json_line.h"
#include "gateway/message_text.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

struct TextCase {
    const char *name;
    std::string line;
    std::string text;
};

class MessageTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(MessageTextTest, WritesTheDecodedLineAsTheLogShowsIt)
{
    Message message;
    std::string error;
    ASSERT_TRUE(decodeJsonLine(GetParam().line, message, error)) << error;
    EXPECT_EQ(messageText(message), GetParam().text);
}

// 9223372036854775807 is the largest signed 64-bit integer; one more is read as a real and written
// with its shortest digits, 9223372036854776000.0. The real 256.0 keeps its ".0", so the log tells
// it from the integer 256. A repeated key keeps its first position but takes the last value.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MessageTextTest,
    ::testing::Values(
        TextCase{"StatusFrame", R"({"evt":"rx","id":256,"data":"00640032000004D2"})",
                 "{evt: rx, id: 256, data: 00640032000004D2}"},
        TextCase{"Empty", "{}", "{}"},
        TextCase{"NestedAndEmpty", R"({"a":[],"b":{},"c":[1,[2]]})", "{a: [], b: {}, c: [1, [2]]}"},
        TextCase{"TextWithoutQuotesOrEscapes", R"({"t":"say \"hi\"\n\u4e2d"})",
                 "{t: say \"hi\"\n\xE4\xB8\xAD}"},
        TextCase{"Literals", R"({"a":true,"b":false,"c":null})", "{a: true, b: false, c: null}"},
        TextCase{"Integers", R"({"a":-7,"b":9223372036854775807})",
                 "{a: -7, b: 9223372036854775807}"},
        TextCase{"Reals", R"({"a":256.0,"b":0.5,"c":-0.0,"d":1e21,"e":1.5e-7})",
                 "{a: 256.0, b: 0.5, c: -0.0, d: 1e+21, e: 1.5e-7}"},
        TextCase{"TwoTo63IsReal", R"({"n":9223372036854775808})", "{n: 9223372036854776000.0}"},
        TextCase{"DuplicateKey", R"({"id":1,"evt":"rx","id":2})", "{id: 2, evt: rx}"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(MessageTextTest, AppendsToWhatIsThere)
{
    // The prefix must survive, since the function adds to the string and does not replace it.
    std::string out = "> ";
    appendMessageText(out, Message::object({{"a", 1}}));
    EXPECT_EQ(out, "> {a: 1}");
}

} // namespace
} // namespace kestrow
