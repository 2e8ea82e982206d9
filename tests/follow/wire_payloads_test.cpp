// The wire on the ship network: what the leader writes in state, telemetry and casts, and what a
// follower takes back from its state.
#include "follow/follow_payloads.h"
#include "history/history_records.h"
#include "network/mqtt_payloads.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace kestrow {
namespace {

// A consistent base for the tests: 10000 / 4000 gives the factor 2.5. The length left, 5480.04,
// has a fraction on purpose, to show what the payload does with it. No recording shortfall is set;
// the test that needs one adds it.
StateFacts factsWithWire()
{
    StateFacts facts{true,
                     QStringLiteral("live"),
                     QStringLiteral("aft"),
                     QStringLiteral("0.1.0"),
                     3600,
                     4000,
                     10000,
                     0,
                     std::nullopt};
    facts.wire = WireFact{QStringLiteral("EM-7"),
                          QStringLiteral("em-cable"),
                          4000,
                          10000,
                          2.5,
                          6000,
                          5480.04,
                          QStringLiteral("2028-11-30"),
                          std::nullopt};
    return facts;
}

TEST(WirePayloads, AFollowerReadsTheLeadersWireFromItsState)
{
    const std::string payload = statePayload(factsWithWire());
    // This JSON type sorts its keys, so the expected text is alphabetical whatever order the
    // leader wrote. Comparing the dump also pins the number types: 5480.04 went out as the integer
    // 5480, since a real would be dumped as 5480.0.
    const auto json = nlohmann::json::parse(payload);
    EXPECT_EQ(
        json["wire"].dump(),
        R"({"abl":10000,"fs":2.5,"id":"EM-7","kind":"em-cable","left":5480,"length":6000,"swl":4000,"test_due":"2028-11-30"})");
    // The reader returns either a value or an error text. Besides copying numbers it turns the
    // kind into an enumerator and the due date into a QDate.
    const auto parsed = parseState(QByteArray::fromStdString(payload));
    ASSERT_TRUE(parsed.value) << parsed.error.toStdString();
    ASSERT_TRUE(parsed.value->wire);
    const WireInUse &wire = *parsed.value->wire;
    EXPECT_EQ(wire.id, QStringLiteral("EM-7"));
    EXPECT_EQ(wire.kind, WireKind::EmCable);
    EXPECT_EQ(wire.swl, 4000);
    EXPECT_EQ(wire.abl, 10000);
    EXPECT_EQ(wire.factor, 2.5);
    EXPECT_EQ(wire.testDue, QDate(2028, 11, 30));

    StateFacts none = factsWithWire();
    // With no wire the state is still accepted; the follower just gets an empty wire.
    none.wire.reset();
    EXPECT_EQ(nlohmann::json::parse(statePayload(none))["wire"], nullptr);
    const auto withoutWire = parseState(QByteArray::fromStdString(statePayload(none)));
    ASSERT_TRUE(withoutWire.value);
    EXPECT_FALSE(withoutWire.value->wire);
}

TEST(WirePayloads, TheRecordingShortfallTravelsInTheWireOnlyWhileItHolds)
{
    StateFacts facts = factsWithWire();
    EXPECT_FALSE(nlohmann::json::parse(statePayload(facts))["wire"].contains("recording_short"));
    EXPECT_FALSE(parseState(QByteArray::fromStdString(statePayload(facts))).value->recordingShort);

    // The rate 2.47 goes out as 2.4, cut and not rounded to 2.5. Cutting keeps a shortfall a
    // shortfall: 2.97 rounded to one decimal would be 3.0, equal to the 3 needed, and a follower
    // refuses a shortfall that is not short.
    facts.wire->recordingShort = recordingShortfall(2.47, 3);
    const std::string payload = statePayload(facts);
    EXPECT_EQ(nlohmann::json::parse(payload)["wire"]["recording_short"].dump(),
              R"({"needed":3,"rate":2.4})");
    const auto parsed = parseState(QByteArray::fromStdString(payload));
    ASSERT_TRUE(parsed.value) << parsed.error.toStdString();
    // The follower gets the cut rate, not the measured 2.47. Exact comparison works because 2.4
    // survives being written and parsed.
    EXPECT_EQ(parsed.value->recordingShort, (RecordingShortfall{2.4, 3}));
}

// The wire member is raw JSON pasted into a state, so a case can hold a value that is not an
// object. The name becomes part of the test's name and may hold only letters, digits and
// underscores.
struct RefusedWire {
    const char *name;
    const char *wire;
};

class RefusedWires : public ::testing::TestWithParam<RefusedWire> {};

// One bad member in the wire costs the whole state: no value comes back, not even a state without
// its wire. The error must open with the wire's key, so a refusal over some other part of the
// state would fail the test.
TEST_P(RefusedWires, TheWholeStateIsRefusedWithItsReason)
{
    const std::string payload =
        std::string(R"({"online":true,"link":"live","name":"aft","wire":)") + GetParam().wire + "}";
    const auto parsed = parseState(QByteArray::fromStdString(payload));
    EXPECT_FALSE(parsed.value);
    EXPECT_TRUE(parsed.error.startsWith(QStringLiteral("\"wire\": ")))
        << parsed.error.toStdString();
}

// The object cases each break one thing in a small wire whose numbers agree (2 / 1 = 2). A rate of
// 20 with 20 needed is refused because equal is not short. Numbers sent as text are refused and
// not converted, and a zero SWL is refused although it is a number.
INSTANTIATE_TEST_SUITE_P(
    Payloads, RefusedWires,
    ::testing::Values(
        RefusedWire{"a_list", "[1]"},
        RefusedWire{"no_id", R"({"kind":"em-cable","swl":1,"abl":2,"fs":2,"length":3,"left":1})"},
        RefusedWire{"unknown_kind",
                    R"({"id":"A","kind":"steel","swl":1,"abl":2,"fs":2,"length":3,"left":1})"},
        RefusedWire{"text_swl",
                    R"({"id":"A","kind":"em-cable","swl":"1","abl":2,"fs":2,"length":3,"left":1})"},
        RefusedWire{"zero_swl",
                    R"({"id":"A","kind":"em-cable","swl":0,"abl":2,"fs":2,"length":3,"left":1})"},
        RefusedWire{
            "shortfall_not_short",
            R"({"id":"A","kind":"em-cable","swl":1,"abl":2,"fs":2,"length":3,"left":1,"recording_short":{"rate":20,"needed":20}})"},
        RefusedWire{
            "shortfall_text_rate",
            R"({"id":"A","kind":"em-cable","swl":1,"abl":2,"fs":2,"length":3,"left":1,"recording_short":{"rate":"2","needed":20}})"},
        RefusedWire{
            "shortfall_a_list",
            R"({"id":"A","kind":"em-cable","swl":1,"abl":2,"fs":2,"length":3,"left":1,"recording_short":[2,20]})"},
        RefusedWire{
            "bad_date",
            R"({"id":"A","kind":"em-cable","swl":1,"abl":2,"fs":2,"length":3,"left":1,"test_due":"soon"})"}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(WirePayloads, TelemetryCarriesTheFactorAndTheShareOfSwlOnlyWithAWire)
{
    // Tension 3720 against SWL 4000 and ABL 10000: 10000 / 3720 = 2.688, written as 2.69, and 3720
    // / 4000 = 93 %.
    StatusFrame frame{1'800'000'000'000, 80, 3720, 480, 4000, 10000};
    auto json = nlohmann::json::parse(telemetryPayload(frame));
    EXPECT_EQ(json["fs"], 2.69);
    EXPECT_EQ(json["swl_percent"], 93);
    // One percent of 4000 is 40, and 10 is well below it. A factor of 10000 / 10 = 1000 would say
    // nothing useful.
    frame.tension = 10; // below 1 % of SWL: no factor, as the gauge says "—"
    json = nlohmann::json::parse(telemetryPayload(frame));
    EXPECT_EQ(json["fs"], nullptr);
    // Zero SWL and ABL stand for no wire, and then the keys are left out altogether. contains() is
    // needed to see that, because reading a missing key with [] gives null too.
    frame.swl = frame.abl = 0;
    json = nlohmann::json::parse(telemetryPayload(frame));
    EXPECT_FALSE(json.contains("fs"));
    EXPECT_FALSE(json.contains("swl_percent"));
}

// The figures come from the cast's own ABL and SWL: 9800 / 3100 = 3.161, written as 3.16, and 3100
// / 3920 = 79.08 %, written as 79.1. The two depths go out under payout names.
TEST(WirePayloads, ACastCarriesItsWireLog)
{
    CastSummary cast;
    cast.number = 12;
    cast.maxDepth = 1520;
    cast.maxTension = 3100;
    cast.maxTensionDepth = 1490;
    cast.wire = QStringLiteral("EM-7");
    cast.wireAbl = 9800;
    cast.wireSwl = 3920;
    cast.alarmsRaised = 2;
    auto json = nlohmann::json::parse(castPayload(cast));
    EXPECT_EQ(json["wire"], "EM-7");
    EXPECT_EQ(json["max_payout"], 1520);
    EXPECT_EQ(json["max_tension_payout"], 1490);
    EXPECT_EQ(json["min_safety_factor"], 3.16);
    EXPECT_EQ(json["max_swl_percent"], 79.1);
    EXPECT_EQ(json["alarms"], 2);
    // The empty name alone decides that there was no wire: wireAbl is still 9800, yet the factor
    // is null.
    cast.wire.clear();
    json = nlohmann::json::parse(castPayload(cast));
    EXPECT_EQ(json["wire"], nullptr);
    EXPECT_EQ(json["min_safety_factor"], nullptr);
}

} // namespace
} // namespace kestrow
