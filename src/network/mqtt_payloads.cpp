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
    return json.dump();
}

std::string offlinePayload()
{
    return R"({"online":false})";
}

std::string alarmsPayload(const std::vector<AlarmFact> &active)
{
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
    json["end"] = utcIsoMs(cast.endMs.value_or(cast.lastFrameMs));
    json["max_depth"] = number(cast.maxDepth);
    json["max_tension"] = number(cast.maxTension);
    json["max_tension_depth"] = number(cast.maxTensionDepth);
    json["max_payout_speed"] = number(cast.maxPayoutSpeed);
    json["max_haul_speed"] = number(cast.maxHaulSpeed);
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
    for (std::size_t i = 0; i < para1.size(); ++i)
        json["para1_" + std::to_string(i)] = number(para1[i]);
    for (std::size_t i = 0; i < para2.size(); ++i)
        json["para2_" + std::to_string(i)] = number(para2[i]);
    return json.dump();
}

} // namespace kestrow
