/*
 * Turns the winch's readings, state, alarms, casts, audit rows and calibration into the JSON texts
 * sent over MQTT. The functions share no state: apart from the fixed offlinePayload(), they fill
 * an ordered object, pass doubles through number() and return the compact dump. Keys keep the
 * order in which they are set, so equal input gives equal text, and MqttPublisher relies on that
 * when it compares alarm and calibration payloads to find a change.
 */
#include "network/mqtt_payloads.h"

#include "access/audit_row.h"
#include "history/history_records.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <cmath>

namespace kestrow {
namespace {

using Json = nlohmann::ordered_json;

// JSON has no NaN or infinity; a value that is not finite goes out as null.
Json number(double value)
{
    if (!std::isfinite(value))
        return nullptr;
    // A whole value goes out without a fraction, 12.0 as 12. The bound lies under 2^53, about
    // 9.007e15, so the value is an exact integer and the cast cannot overflow.
    if (value == std::trunc(value) && std::fabs(value) < 9.0e15)
        return static_cast<std::int64_t>(value);
    return value;
}

} // namespace

std::string utcIsoMs(std::int64_t utcMs)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

std::string utcIso(std::int64_t utcMs)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).toString(Qt::ISODate).toStdString();
}

std::string telemetryPayload(const StatusFrame &frame)
{
    Json json;
    json["time"] = utcIsoMs(frame.utcMs);
    json["speed"] = number(frame.speed);
    json["tension"] = number(frame.tension);
    json["depth"] = number(frame.depth);
    // Without a wire swl is 0 and both keys are left out. With one, the 1 % test also keeps the
    // division off zero tension: swl 50, abl 250 and tension 30 give fs 8.33 and swl_percent 60,
    // while tension 0.4 gives fs null and swl_percent 0.8.
    if (frame.swl > 0) {
        // As the gauge says it: no factor below 1 % of SWL, where it means nothing.
        json["fs"] = frame.tension >= 0.01 * frame.swl
                         ? number(std::round(frame.abl / frame.tension * 100) / 100)
                         : Json(nullptr);
        json["swl_percent"] = number(std::round(frame.tension / frame.swl * 1000) / 10);
    }
    return json.dump();
}

std::string statePayload(const StateFacts &facts)
{
    Json json;
    json["online"] = facts.online;
    json["link"] = facts.link.toStdString();
    json["name"] = facts.name.toStdString();
    json["version"] = facts.version.toStdString();
    json["limits"] = Json{{"tension_warning", number(facts.tensionWarning)},
                          {"tension_alarm", number(facts.tensionAlarm)},
                          {"speed_alarm", number(facts.speedAlarm)},
                          {"slack", number(facts.slack)}};
    if (facts.wire) {
        const WireFact &w = *facts.wire;
        // SWL is rounded down, so the text does not state more than the wire has: 49.8 goes out as
        // 49. The length left is rounded to one decimal, 1234.56 to 1234.6.
        json["wire"] =
            Json{{"id", w.id.toStdString()},
                 {"kind", w.kind.toStdString()},
                 {"swl", number(std::floor(w.swl))},
                 {"abl", number(w.abl)},
                 {"fs", number(w.fs)},
                 {"length", number(w.length)},
                 {"left", number(std::round(w.left * 10) / 10)},
                 {"test_due", w.testDue.isEmpty() ? Json(nullptr) : Json(w.testDue.toStdString())}};
        if (w.recordingShort) // only while it holds: a follower without it shows no warning
            json["wire"]["recording_short"] = Json{{"rate", number(w.recordingShort->rate)},
                                                   {"needed", number(w.recordingShort->needed)}};
    } else {
        json["wire"] = nullptr;
    }
    return json.dump();
}

// The object holds online alone, so a reader of the state topic cannot count on the other keys.
std::string offlinePayload()
{
    return R"({"online":false})";
}

std::string alarmsPayload(const std::vector<AlarmFact> &active)
{
    // Made an array up front: a default Json is null, and an empty alarm list would go out as null
    // instead of [].
    Json list = Json::array();
    for (const AlarmFact &alarm : active) {
        Json entry;
        entry["kind"] = alarm.kind.toStdString();
        entry["acknowledged"] = alarm.acknowledged;
        entry["value"] = number(alarm.value);
        entry["limit"] = number(alarm.limit);
        entry["since"] = utcIso(alarm.sinceUtcMs);
        list.push_back(std::move(entry));
    }
    Json json;
    json["active"] = std::move(list);
    return json.dump();
}

std::string castPayload(const CastSummary &cast)
{
    Json json;
    json["number"] = cast.number;
    json["start"] = utcIsoMs(cast.startMs);
    // A summary without an end time takes the time of its last frame.
    json["end"] = utcIsoMs(cast.endMs.value_or(cast.lastFrameMs));
    json["max_depth"] = number(cast.maxDepth);
    json["max_tension"] = number(cast.maxTension);
    json["max_tension_depth"] = number(cast.maxTensionDepth);
    json["max_payout_speed"] = number(cast.maxPayoutSpeed);
    json["max_haul_speed"] = number(cast.maxHaulSpeed);
    // The wire log's fields: the wire, the payout of the highest tension, the lowest factor of
    // safety, the highest share of SWL and the alarms raised.
    json["wire"] = cast.wire.isEmpty() ? Json(nullptr) : Json(cast.wire.toStdString());
    json["max_payout"] = number(cast.maxDepth);
    json["max_tension_payout"] = number(cast.maxTensionDepth);
    // Both results may be absent and then go out as null, so a reader can tell unknown from zero.
    // A factor of 4.567 becomes 4.57, a share of 61.27 becomes 61.3.
    const auto factor = cast.minSafetyFactor();
    json["min_safety_factor"] = factor ? number(std::round(*factor * 100) / 100) : Json(nullptr);
    const auto percent = cast.maxSwlPercent();
    json["max_swl_percent"] = percent ? number(std::round(*percent * 10) / 10) : Json(nullptr);
    json["alarms"] = cast.alarmsRaised;
    return json.dump();
}

std::string castStartPayload(const CastSummary &cast)
{
    Json json;
    json["number"] = cast.number;
    json["start"] = utcIsoMs(cast.startMs);
    return json.dump();
}

std::string auditPayload(const AuditRow &row)
{
    Json json;
    json["time_utc"] = utcIsoMs(row.utcMs);
    json["user"] = row.user.toStdString();
    json["role"] = row.role.toStdString();
    json["action"] = row.action.toStdString();
    json["target"] = row.target.toStdString();
    json["old"] = row.oldValue.toStdString();
    json["new"] = row.newValue.toStdString();
    return json.dump();
}

std::string calibrationPayload(const std::vector<double> &para1, const std::vector<double> &para2)
{
    Json json;
    // The vectors' own lengths decide the keys, counted from zero: 16 values give para1_0 to
    // para1_15.
    for (std::size_t i = 0; i < para1.size(); ++i)
        json["para1_" + std::to_string(i)] = number(para1[i]);
    for (std::size_t i = 0; i < para2.size(); ++i)
        json["para2_" + std::to_string(i)] = number(para2[i]);
    return json.dump();
}

} // namespace kestrow
