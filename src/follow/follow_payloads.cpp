/*
 * Reads the JSON payloads of a followed display's topics into plain values, or gives the reason
 * for refusing them. Each parser starts with object(), which settles that the bytes hold a JSON
 * object, then checks the fields in turn and stops at the first bad one. result.value is set only
 * after the last check, so a caller that tests it never sees a half-read message. The helpers
 * write their reason straight into the result's own error, and parseState puts the name of the
 * failing part in front. Nothing is kept between calls.
 */
#include "follow/follow_payloads.h"

#include "alarms/alarm_state.h"
#include "calibration/user_data.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace kestrow {
namespace {

using Json = nlohmann::ordered_json;

// No exceptions: a payload that is not JSON gives a discarded value.
std::optional<Json> object(const QByteArray &payload, QString &error)
{
    Json json = Json::parse(payload.begin(), payload.end(), nullptr, false);
    if (json.is_discarded()) {
        error = QStringLiteral("not JSON");
        return std::nullopt;
    }
    // A bare 5 or a list is valid JSON too, but the parsers look fields up by key, so it stops
    // here.
    if (!json.is_object()) {
        error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return json;
}

// Integers pass as well as fractions, so 5 is read as 5.0, while the string "5" and true are
// refused. On a false return out may already be overwritten, so callers must drop the structure
// they were filling.
bool number(const Json &in, const char *key, double &out, QString &error)
{
    const auto it = in.find(key);
    if (it == in.end() || !it->is_number()) {
        error = QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key));
        return false;
    }
    out = it->get<double>();
    if (!std::isfinite(out)) {
        error = QStringLiteral("\"%1\" is not finite").arg(QLatin1String(key));
        return false;
    }
    return true;
}

std::optional<LinkState::Kind> linkKind(const std::string &name)
{
    return linkKindFromName(QString::fromStdString(name));
}

// Compares against alarmKey for each id instead of keeping a second table of names here. It relies
// on the ids running from 0 to kAlarmCount - 1 without a gap.
std::optional<AlarmId> alarmIdOf(const std::string &kind)
{
    for (int i = 0; i < kAlarmCount; ++i) {
        const auto id = static_cast<AlarmId>(i);
        if (alarmKey(id).toStdString() == kind)
            return id;
    }
    return std::nullopt;
}

} // namespace

Parsed<LeaderTelemetry> parseTelemetry(const QByteArray &payload)
{
    Parsed<LeaderTelemetry> result;
    const auto json = object(payload, result.error);
    if (!json)
        return result;
    // Filled apart from the result, because the checks stop at the first failure: with a good
    // speed and no tension, speed is already stored here but the result keeps only the error about
    // "tension".
    LeaderTelemetry values;
    if (number(*json, "speed", values.speed, result.error) &&
        number(*json, "tension", values.tension, result.error) &&
        number(*json, "depth", values.depth, result.error))
        result.value = values;
    return result;
}

namespace {

// The leader's wire in use: an id of 1 to 32 characters, a kind it knows, positive loads, a
// factor and a length, and a test date or null.
bool wireOf(const Json &in, WireInUse &out, QString &error)
{
    if (!in.is_object()) {
        error = QStringLiteral("not an object");
        return false;
    }
    const auto id = in.find("id");
    const auto kind = in.find("kind");
    // The size is counted in UTF-8 bytes: 32 characters of at most four bytes each make 128. The
    // test for a string must come before get_ref, which needs that type.
    if (id == in.end() || !id->is_string() || id->get_ref<const std::string &>().empty() ||
        id->get_ref<const std::string &>().size() > 128) {
        error = QStringLiteral("\"id\" is not a wire's id");
        return false;
    }
    const std::string &idText = id->get_ref<const std::string &>();
    // The cut counts UTF-16 units, so a plain ASCII id of 40 letters passes the byte test and
    // keeps its first 32.
    out.id = QString::fromUtf8(idText.data(), static_cast<qsizetype>(idText.size())).left(32);
    const auto known = kind != in.end() && kind->is_string()
                           ? wireKindFromKey(QString::fromStdString(kind->get<std::string>()))
                           : std::nullopt;
    if (!known) {
        error = QStringLiteral("\"kind\" is not a kind of wire");
        return false;
    }
    out.kind = *known;
    double left = 0;
    if (!number(in, "swl", out.swl, error) || !number(in, "abl", out.abl, error) ||
        !number(in, "fs", out.factor, error) || !number(in, "length", out.length, error) ||
        !number(in, "left", left, error))
        return false;
    // Zero is refused along with negative values. The length is held to no sign here, only to
    // being a finite number.
    if (!(out.swl > 0) || !(out.abl > 0) || !(out.factor > 0)) {
        error = QStringLiteral("the loads are not positive");
        return false;
    }
    // A missing or null date leaves testDue unset. Anything else must be an ISO date: a value that
    // is not a string becomes an invalid QDate and is refused just below.
    if (const auto due = in.find("test_due"); due != in.end() && !due->is_null()) {
        const QDate date =
            due->is_string()
                ? QDate::fromString(QString::fromStdString(due->get<std::string>()), Qt::ISODate)
                : QDate();
        if (!date.isValid()) {
            error = QStringLiteral("\"test_due\" is not a date");
            return false;
        }
        out.testDue = date;
    }
    return true;
}

// The leader's recording shortfall, said only while it holds: a rate below a positive need.
bool recordingShortOf(const Json &in, RecordingShortfall &out, QString &error)
{
    // A rate of 8 with 10 needed is taken; 10 with 10 needed is refused, since that is no
    // shortfall. Whatever number() wrote about a single field is replaced by the one message
    // below.
    if (!in.is_object() || !number(in, "rate", out.rate, error) ||
        !number(in, "needed", out.needed, error) || !(out.rate >= 0) || !(out.needed > 0) ||
        out.rate >= out.needed || out.needed > 1000) {
        error = QStringLiteral("\"recording_short\" is not a rate below the one needed");
        return false;
    }
    return true;
}

} // namespace

Parsed<LeaderState> parseState(const QByteArray &payload)
{
    Parsed<LeaderState> result;
    const auto json = object(payload, result.error);
    if (!json)
        return result;
    // The only field that both forms of the message must carry. It is checked first because it
    // decides whether the rest is read at all.
    const auto online = json->find("online");
    if (online == json->end() || !online->is_boolean()) {
        result.error = QStringLiteral("\"online\" is not true or false");
        return result;
    }
    LeaderState state;
    state.online = online->get<bool>();
    if (!state.online) { // the Will says nothing more, and nothing more is needed
        result.value = state;
        return result;
    }
    // A leader that is online must name its link. A missing field, a value that is not a string
    // and an unknown name all end in the same refusal.
    const auto link = json->find("link");
    const auto kind = link != json->end() && link->is_string() ? linkKind(link->get<std::string>())
                                                               : std::nullopt;
    if (!kind) {
        result.error = QStringLiteral("\"link\" is not live, waiting, silent or disconnected");
        return result;
    }
    state.link = *kind;
    // The name is optional: without a string here it stays empty and the message is still taken.
    if (const auto name = json->find("name"); name != json->end() && name->is_string()) {
        const std::string &text = name->get_ref<const std::string &>();
        state.name = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                         .left(kMaxLeaderName);
    }
    // Absent limits are fine, but limits that are present must be complete. A null is refused
    // here, unlike the null wire below.
    if (const auto limits = json->find("limits"); limits != json->end()) {
        LeaderLimits values;
        if (!limits->is_object() ||
            !number(*limits, "tension_warning", values.tensionWarning, result.error) ||
            !number(*limits, "tension_alarm", values.tensionAlarm, result.error) ||
            !number(*limits, "speed_alarm", values.speedAlarm, result.error) ||
            !number(*limits, "slack", values.slack, result.error)) {
            // The error is still empty only when limits was not an object, because then number()
            // was never called. Otherwise it already names the field, as in "limits": "slack" is
            // not a number.
            result.error =
                QStringLiteral("\"limits\": ") +
                (result.error.isEmpty() ? QStringLiteral("not an object") : result.error);
            return result;
        }
        state.limits = values;
    }
    if (const auto wire = json->find("wire"); wire != json->end() && !wire->is_null()) {
        WireInUse w;
        if (!wireOf(*wire, w, result.error)) {
            result.error = QStringLiteral("\"wire\": ") + result.error;
            return result;
        }
        state.wire = w;
        // The shortfall is read from inside the wire, so a message without a wire cannot carry
        // one. A bad shortfall refuses the whole state, not just this part.
        if (const auto shortfall = wire->find("recording_short");
            shortfall != wire->end() && !shortfall->is_null()) {
            RecordingShortfall r;
            if (!recordingShortOf(*shortfall, r, result.error)) {
                result.error = QStringLiteral("\"wire\": ") + result.error;
                return result;
            }
            state.recordingShort = r;
        }
    }
    result.value = state;
    return result;
}

// Two kinds of trouble are told apart. An entry of an unknown kind is skipped with a note, so of
// three entries with one unknown the other two are kept. A known kind with a bad field refuses the
// whole list, and no value is returned.
Parsed<std::vector<LeaderAlarm>> parseAlarms(const QByteArray &payload)
{
    Parsed<std::vector<LeaderAlarm>> result;
    const auto json = object(payload, result.error);
    if (!json)
        return result;
    const auto active = json->find("active");
    if (active == json->end() || !active->is_array()) {
        result.error = QStringLiteral("\"active\" is not a list");
        return result;
    }
    std::vector<LeaderAlarm> alarms;
    for (const Json &entry : *active) {
        LeaderAlarm alarm;
        const auto kind = entry.is_object() ? entry.find("kind") : entry.end();
        // For an entry that is not an object, kind is only a placeholder. is_object() is tested
        // again first so that it is never dereferenced.
        const auto id = entry.is_object() && kind != entry.end() && kind->is_string()
                            ? alarmIdOf(kind->get<std::string>())
                            : std::nullopt;
        // Skipped before its other fields are looked at, so an unknown kind with odd fields cannot
        // refuse the list.
        if (!id) {
            result.note = QStringLiteral("an alarm of a kind this display does not know skipped");
            continue;
        }
        alarm.id = *id;
        const auto acknowledged = entry.find("acknowledged");
        if (acknowledged == entry.end() || !acknowledged->is_boolean()) {
            result.error = QStringLiteral("\"acknowledged\" is not true or false");
            return result;
        }
        alarm.acknowledged = acknowledged->get<bool>();
        if (!number(entry, "value", alarm.value, result.error) ||
            !number(entry, "limit", alarm.limit, result.error))
            return result;
        // The time the leader raised it, kept by the leader over its restarts.
        if (const auto since = entry.find("since"); since != entry.end() && since->is_string()) {
            // The time is optional: if it is missing or cannot be read, sinceUtcMs stays 0 and the
            // alarm is still taken.
            const QDateTime at = QDateTime::fromString(
                QString::fromStdString(since->get<std::string>()), Qt::ISODateWithMs);
            if (at.isValid())
                alarm.sinceUtcMs = at.toMSecsSinceEpoch();
        }
        // The first entry of an id wins, which in a newest-first list is the newest. A repeat has
        // passed the same checks by now, so a malformed one still refuses the list.
        const bool seen = std::any_of(alarms.begin(), alarms.end(),
                                      [&alarm](const LeaderAlarm &a) { return a.id == alarm.id; });
        if (!seen)
            alarms.push_back(alarm);
    }
    result.value = std::move(alarms);
    return result;
}

Parsed<LeaderTable> parseCalibration(const QByteArray &payload)
{
    Parsed<LeaderTable> result;
    const auto json = object(payload, result.error);
    if (!json)
        return result;
    LeaderTable table;
    // The keys run from para1_0 up to kParaCount - 1, then the same for para2. All are required:
    // one missing value refuses both lists, so a table is never mixed or short.
    for (int list = 1; list <= 2; ++list) {
        auto &values = list == 1 ? table.para1 : table.para2;
        for (qint64 i = 0; i < kParaCount; ++i) {
            const std::string key = "para" + std::to_string(list) + "_" + std::to_string(i);
            double value = 0;
            if (!number(*json, key.c_str(), value, result.error))
                return result;
            values.push_back(value);
        }
    }
    result.value = std::move(table);
    return result;
}

Parsed<LeaderCast> parseCast(const QByteArray &payload)
{
    Parsed<LeaderCast> result;
    const auto json = object(payload, result.error);
    if (!json)
        return result;
    const auto number = json->find("number");
    // The range is tested in 64 bits before the cast to int below: 2147483647 is taken and
    // 2147483648 refused. A number written as 3.0 is refused as well, because the JSON library
    // holds it as a float.
    if (number == json->end() || !number->is_number_integer() || number->get<std::int64_t>() < 1 ||
        number->get<std::int64_t>() > std::numeric_limits<int>::max()) {
        result.error = QStringLiteral("\"number\" is not a cast number");
        return result;
    }
    // Only the presence of "end" counts, not its value: {"number":7} is a running cast, and adding
    // "end":null already makes it a finished one.
    result.value =
        LeaderCast{static_cast<int>(number->get<std::int64_t>()), !json->contains("end")};
    return result;
}

} // namespace kestrow
