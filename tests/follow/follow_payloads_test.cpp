/*
 * Feeds raw payloads to the parsers for telemetry, state, alarms and calibration and checks what
 * they hand back. Each result has either a value or an error with the reason, and a parser refuses
 * a faulty message whole rather than returning part of it. Alarms have a middle way: an entry of
 * an unknown kind is left out, and a note says so beside the value.
 */
#include "follow/follow_payloads.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrow {
namespace {

using Kind = LinkState::Kind;

// The payload is a std::string because some cases are built at run time.
struct Refused {
    const char *name;
    std::string payload;
    const char *error; // a part of the reason the console line gives
};

class RefusedTelemetry : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedTelemetry, GivesItsReasonAndNoValue)
{
    const auto parsed = parseTelemetry(QByteArray::fromStdString(GetParam().payload));
    EXPECT_FALSE(parsed.value);
    // Only part of the text is compared, so the wording around the reason may change without
    // breaking the cases.
    EXPECT_TRUE(parsed.error.contains(QString::fromUtf8(GetParam().error)))
        << parsed.error.toStdString();
}

// 1e999 is beyond the range of a double and must be refused, not read as infinity. The list nested
// 100000 deep has to come back as an ordinary refusal. The byte \xff cannot occur in UTF-8, and it
// spoils the message even in a field that the parser would otherwise ignore.
INSTANTIATE_TEST_SUITE_P(
    Payloads, RefusedTelemetry,
    ::testing::Values(
        Refused{"empty", "", "not JSON"}, Refused{"truncated", R"({"speed":1,)", "not JSON"},
        Refused{"a_list", "[1,2,3]", "not a JSON object"},
        Refused{"a_number", "42", "not a JSON object"},
        Refused{"no_depth", R"({"speed":1,"tension":2})", "\"depth\" is not a number"},
        Refused{"a_string_speed", R"({"speed":"1","tension":2,"depth":3})",
                "\"speed\" is not a number"},
        // The leader writes a value that is not finite as null.
        Refused{"null_tension", R"({"speed":1,"tension":null,"depth":3})",
                "\"tension\" is not a number"},
        Refused{"overflowing", R"({"speed":1e999,"tension":2,"depth":3})", "not JSON"},
        Refused{"deeply_nested", std::string(100000, '[') + std::string(100000, ']'),
                "not a JSON object"},
        Refused{"not_utf8", "{\"speed\":1,\"tension\":2,\"depth\":3,\"x\":\"\xff\"}", "not JSON"}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(FollowPayloads, TelemetryTakesTheThreeValuesAndIgnoresTheRest)
{
    // A negative speed is a valid value. The time and the unknown list x neither reach the result
    // nor cause a refusal.
    const auto parsed = parseTelemetry(
        R"({"time":"2024-05-01T12:00:00.123Z","speed":-350,"tension":1200,"depth":12345.5,"x":[1]})");
    ASSERT_TRUE(parsed.value) << parsed.error.toStdString();
    EXPECT_EQ(*parsed.value, (LeaderTelemetry{-350, 1200, 12345.5}));
}

struct StateCase {
    const char *name;
    const char *payload;
    std::optional<LeaderState> expected; // none: refused
};

class StatePayload : public ::testing::TestWithParam<StateCase> {};

// A case with an expected state needs that value and no error; one without needs no value and some
// error. The second check keeps a refusal from going by without a reason.
TEST_P(StatePayload, IsReadOrRefused)
{
    const auto parsed = parseState(GetParam().payload);
    EXPECT_EQ(parsed.value, GetParam().expected) << parsed.error.toStdString();
    EXPECT_EQ(parsed.error.isEmpty(), GetParam().expected.has_value());
}

// The Will has nothing but online, so its link reads as Disconnected. Limits that are absent stay
// empty in the result instead of turning into zeros, which lets the caller keep the last ones; a
// zero that is sent, as for slack, is a real value. Limits that are present but incomplete refuse
// the whole state.
INSTANTIATE_TEST_SUITE_P(
    Payloads, StatePayload,
    ::testing::Values(
        StateCase{
            "the_leaders_own",
            R"({"online":true,"link":"silent","name":"aft winch","version":"0.1.0",)"
            R"("limits":{"tension_warning":4400,"tension_alarm":5000,"speed_alarm":10000,"slack":0}})",
            LeaderState{
                true, Kind::Silent, "aft winch", LeaderLimits{4400, 5000, 10000, 0}, {}, {}}},
        StateCase{"the_will", R"({"online":false})",
                  LeaderState{false, Kind::Disconnected, {}, {}, {}, {}}},
        StateCase{"no_limits_keeps_the_last", R"({"online":true,"link":"live"})",
                  LeaderState{true, Kind::Live, {}, {}, {}, {}}},
        StateCase{"online_as_text", R"({"online":"true","link":"live"})", std::nullopt},
        StateCase{"no_online", R"({"link":"live"})", std::nullopt},
        StateCase{"an_unknown_link", R"({"online":true,"link":"sleeping"})", std::nullopt},
        StateCase{"limits_not_an_object", R"({"online":true,"link":"live","limits":[1]})",
                  std::nullopt},
        StateCase{
            "a_limit_missing",
            R"({"online":true,"link":"live","limits":{"tension_warning":1,"tension_alarm":2,"speed_alarm":3}})",
            std::nullopt}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(FollowPayloads, ALongNameIsCutForTheLabel)
{
    // An overlong name is no reason to lose the state: 500 characters come back as kMaxLeaderName.
    const std::string name(500, 'x');
    const auto parsed = parseState(
        QByteArray::fromStdString(R"({"online":true,"link":"live","name":")" + name + "\"}"));
    ASSERT_TRUE(parsed.value);
    EXPECT_EQ(parsed.value->name.size(), kMaxLeaderName);
}

// Four entries leave two. The first slack entry wins with 80 and 100 and the later one is dropped,
// because the list is newest first. The unreadable since of "x" does not cost the alarm its place;
// its time is left at the default.
TEST(FollowPayloads, AlarmsAreReadNewestFirstAnUnknownKindSkippedARepeatTakenOnce)
{
    const auto parsed = parseAlarms(
        R"({"active":[{"kind":"slack","acknowledged":true,"value":80,"limit":100,"since":"x"},)"
        R"({"kind":"meteor","acknowledged":false,"value":1,"limit":1},)"
        R"({"kind":"tension_alarm","acknowledged":false,"value":5120,"limit":5000},)"
        R"({"kind":"slack","acknowledged":false,"value":1,"limit":1}]})");
    ASSERT_TRUE(parsed.value) << parsed.error.toStdString();
    EXPECT_EQ(*parsed.value,
              (std::vector<LeaderAlarm>{{AlarmId::Slack, true, 80, 100},
                                        {AlarmId::TensionAlarm, false, 5120, 5000}}));
    EXPECT_FALSE(parsed.note.isEmpty());
    const auto none = parseAlarms(R"({"active":[]})");
    ASSERT_TRUE(none.value);
    EXPECT_TRUE(none.value->empty());
    // An empty list is a proper value and not an error: it is how the leader says that its alarms
    // are over.
    EXPECT_TRUE(none.note.isEmpty());
}

TEST(FollowPayloads, AlarmsWithABrokenEntryAreRefusedWhole)
{
    // Unlike an unknown kind, a known kind with a bad field refuses the list. Dropping just that
    // entry would look like the alarm had cleared. The 1 for acknowledged shows that numbers are
    // not taken as booleans.
    for (const char *payload :
         {R"({"active":{}})", R"({})",
          R"({"active":[{"kind":"slack","acknowledged":1,"value":1,"limit":1}]})",
          R"({"active":[{"kind":"slack","acknowledged":true,"value":null,"limit":1}]})"}) {
        const auto parsed = parseAlarms(payload);
        EXPECT_FALSE(parsed.value) << payload;
        EXPECT_FALSE(parsed.error.isEmpty()) << payload;
    }
}

TEST(FollowPayloads, CalibrationNeedsEveryEntryOfBothLists)
{
    // Writes 32 keys, from para1_0 as 100 to para2_15 as 215, each value being list * 100 + index
    // so that a swapped list or a shifted index shows. The comma after the last entry is
    // overwritten by the closing brace.
    std::string payload = "{";
    for (int list = 1; list <= 2; ++list)
        for (int i = 0; i < 16; ++i)
            payload += "\"para" + std::to_string(list) + "_" + std::to_string(i) +
                       "\":" + std::to_string(list * 100 + i) + ",";
    payload.back() = '}';
    const auto parsed = parseCalibration(QByteArray::fromStdString(payload));
    ASSERT_TRUE(parsed.value) << parsed.error.toStdString();
    EXPECT_EQ(parsed.value->para1.at(15), 115);
    EXPECT_EQ(parsed.value->para2.at(0), 200);

    // The search text has to match what the loop wrote, 2 * 100 + 7 = 207, or nothing would be
    // replaced. Turning that one number into text must refuse all 32 entries, with the key named
    // in the error.
    const auto holed = parseCalibration(
        QByteArray::fromStdString(payload).replace("\"para2_7\":207", "\"para2_7\":\"207\""));
    EXPECT_FALSE(holed.value);
    EXPECT_TRUE(holed.error.contains("para2_7")) << holed.error.toStdString();
}

} // namespace
} // namespace kestrow
