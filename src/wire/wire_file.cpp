/*
 * Turns a wire register into JSON text and back. On reading, small helpers fetch and check each
 * field and throw a FileFault at the first bad one; readWireFile catches it and returns its text
 * with an empty register, so a file is taken whole or not at all. Wires are read before the events
 * and the wire in use, because both are checked by looking ids up among the wires already read.
 * Writing builds the whole text first and hands it to the preferences writer.
 */
#include "wire/wire_file.h"

#include "preferences/preferences_file.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <cmath>

namespace kestrow {
namespace {

using Json = nlohmann::ordered_json;

// A field that is missing or of the wrong type: one text says which.
struct FileFault {
    QString what;
};

QString dateText(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

// Takes the value itself, so the caller decides what a missing or null date means; the name serves
// only the error text.
QDate dateOf(const Json &value, const char *name)
{
    if (!value.is_string())
        throw FileFault{QStringLiteral("\"%1\" is not a date").arg(QLatin1String(name))};
    const QDate date =
        QDate::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODate);
    // Text in the right form can still name no real day: 2023-02-30 parses to an invalid date and
    // is refused here.
    if (!date.isValid())
        throw FileFault{QStringLiteral("\"%1\" is not a date").arg(QLatin1String(name))};
    return date;
}

// The reference points into the object passed in, which must outlive it. A field holding null
// counts as present, so callers that allow null test for it themselves.
const Json &field(const Json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end())
        throw FileFault{QStringLiteral("\"%1\" is missing").arg(QLatin1String(name))};
    return *it;
}

double number(const Json &object, const char *name)
{
    const Json &value = field(object, name);
    // The type is tested first, because get<double> on text would throw the JSON library's own
    // exception instead of this fault, which names the field.
    if (!value.is_number() || !std::isfinite(value.get<double>()))
        throw FileFault{QStringLiteral("\"%1\" is not a number").arg(QLatin1String(name))};
    return value.get<double>();
}

QString text(const Json &object, const char *name)
{
    const Json &value = field(object, name);
    if (!value.is_string())
        throw FileFault{QStringLiteral("\"%1\" is not text").arg(QLatin1String(name))};
    return QString::fromStdString(value.get<std::string>());
}

Json wireJson(const Wire &wire)
{
    // Each stretch is a bare pair: 12 passes with a highest tension of 850 become [12, 850.0].
    // Nothing in the pair says where it lies, so the order of the list must be kept.
    Json use = Json::array();
    for (const WireUseBin &bin : wire.use)
        use.push_back(Json::array({bin.passes, bin.maxTension}));
    // An untested wire gets null for "tbl" and "tbl_date" instead of lacking them, since wireOf
    // treats a missing "tbl" as a fault.
    return Json{{"id", wire.id.toStdString()},
                {"kind", wireKindKey(wire.kind).toStdString()},
                {"nbl", wire.nominalLoad},
                {"tbl", wire.testedLoad ? Json(*wire.testedLoad) : Json()},
                {"tbl_date", wire.testDate ? Json(dateText(*wire.testDate).toStdString()) : Json()},
                {"length", wire.length},
                {"reserve", wire.reserve},
                {"fs", wire.factor},
                {"installed", dateText(wire.installed).toStdString()},
                {"retired", wire.retired},
                {"use", std::move(use)}};
}

Wire wireOf(const Json &object)
{
    if (!object.is_object())
        throw FileFault{QStringLiteral("a wire is not an object")};
    Wire wire;
    // Read before the other fields so that later faults can say which wire they concern.
    wire.id = text(object, "id");
    const auto kind = wireKindFromKey(text(object, "kind"));
    if (!kind)
        throw FileFault{QStringLiteral("wire %1: unknown kind").arg(wire.id)};
    wire.kind = *kind;
    wire.nominalLoad = number(object, "nbl");
    // "tbl" must be there but may be null. Once it holds a number the date becomes compulsory;
    // when it is null, "tbl_date" is not looked at.
    if (!field(object, "tbl").is_null()) {
        wire.testedLoad = number(object, "tbl");
        wire.testDate = dateOf(field(object, "tbl_date"), "tbl_date");
    }
    wire.length = number(object, "length");
    wire.reserve = number(object, "reserve");
    wire.factor = number(object, "fs");
    wire.installed = dateOf(field(object, "installed"), "installed");
    const Json &retired = field(object, "retired");
    if (!retired.is_boolean())
        throw FileFault{QStringLiteral("wire %1: \"retired\" is not true or false").arg(wire.id)};
    wire.retired = retired.get<bool>();
    const Json &use = field(object, "use");
    // The size limit is applied before any stretch is copied.
    if (!use.is_array() || use.size() > 100000)
        throw FileFault{QStringLiteral("wire %1: \"use\" is not a list").arg(wire.id)};
    for (const Json &bin : use) {
        // The size is tested before the elements are indexed, as indexing a const array past its
        // end is undefined. Passes must be written as a whole number without a sign: [3, 900.5] is
        // accepted, [-1, 900.5] and [3.0, 900.5] are not.
        if (!bin.is_array() || bin.size() != 2 || !bin[0].is_number_unsigned() ||
            !bin[1].is_number())
            throw FileFault{
                QStringLiteral("wire %1: a stretch of \"use\" is damaged").arg(wire.id)};
        wire.use.push_back({bin[0].get<int>(), bin[1].get<double>()});
    }
    // Comes last because the register's own rules need the finished wire.
    if (const QString problem = wireProblem(wire); !problem.isEmpty())
        throw FileFault{QStringLiteral("wire %1: %2").arg(wire.id, problem)};
    return wire;
}

// Needs a register whose wires are already in place, since an event for an unlisted wire is
// refused.
WireEvent eventOf(const Json &object, const WireRegister &reg)
{
    if (!object.is_object())
        throw FileFault{QStringLiteral("an event is not an object")};
    WireEvent event;
    event.wire = text(object, "wire");
    if (!reg.find(event.wire))
        throw FileFault{QStringLiteral("an event names the unknown wire %1").arg(event.wire)};
    const auto kind = wireEventFromKey(text(object, "event"));
    if (!kind)
        throw FileFault{QStringLiteral("an event of wire %1 is unknown").arg(event.wire)};
    event.kind = *kind;
    // Only "time_ms" is read back; the "time" text beside it is ignored, so editing that alone
    // changes nothing. Going through double keeps whole milliseconds exact up to 2^53.
    event.atMs = static_cast<std::int64_t>(number(object, "time_ms"));
    event.value = number(object, "value");
    // Absent and null both mean no date, which matches the writer leaving the field out when the
    // date is invalid.
    if (const auto date = object.find("date"); date != object.end() && !date->is_null())
        event.date = dateOf(*date, "date");
    return event;
}

} // namespace

QString wireFilePath(const QString &folder)
{
    return folder + QStringLiteral("/wires.json");
}

std::string wireFileText(const WireRegister &reg)
{
    Json wires = Json::array();
    for (const Wire &wire : reg.wires)
        wires.push_back(wireJson(wire));
    Json events = Json::array();
    for (const WireEvent &event : reg.events) {
        Json entry{{"wire", event.wire.toStdString()},
                   {"event", wireEventKey(event.kind).toStdString()},
                   {"time", QDateTime::fromMSecsSinceEpoch(event.atMs, Qt::UTC)
                                .toString(Qt::ISODateWithMs)
                                .toStdString()},
                   {"time_ms", event.atMs},
                   {"value", event.value}};
        if (event.date.isValid())
            entry["date"] = dateText(event.date).toStdString();
        events.push_back(std::move(entry));
    }
    const Json file{{"version", 1},
                    {"in_use", reg.inUse.isEmpty() ? Json() : Json(reg.inUse.toStdString())},
                    {"wires", std::move(wires)},
                    {"events", std::move(events)}};
    return file.dump(1) + '\n';
}

WireFileContent readWireFile(const QString &path)
{
    PreferencesFileContent raw = readPreferencesFile(path);
    WireFileContent content;
    if (!raw.error.isEmpty()) {
        content.error = raw.error;
        return content;
    }
    if (raw.entries.empty())
        return content; // no file yet: an empty register
    try {
        // Checked before the rest, so a file of another layout is refused for its version and not
        // for some field that happens to differ.
        const Json &version = field(raw.entries, "version");
        if (!version.is_number_integer() || version.get<int>() != 1)
            throw FileFault{QStringLiteral("\"version\" is not 1")};
        const Json &wires = field(raw.entries, "wires");
        const Json &events = field(raw.entries, "events");
        if (!wires.is_array() || !events.is_array())
            throw FileFault{QStringLiteral("\"wires\" and \"events\" must be lists")};
        for (const Json &wire : wires) {
            Wire read = wireOf(wire);
            // Looks among the wires read so far, so the second of two equal ids is the one that
            // raises the fault.
            if (content.reg.find(read.id))
                throw FileFault{QStringLiteral("wire %1 is listed twice").arg(read.id)};
            content.reg.wires.push_back(std::move(read));
        }
        for (const Json &event : events)
            content.reg.events.push_back(eventOf(event, content.reg));
        const Json &inUse = field(raw.entries, "in_use");
        // Null stands for no wire in use, as wireFileText writes it; the field itself must still
        // be present.
        if (!inUse.is_null()) {
            content.reg.inUse = text(raw.entries, "in_use");
            const Wire *wire = content.reg.find(content.reg.inUse);
            if (!wire || wire->retired)
                throw FileFault{QStringLiteral("the wire in use %1 is not a usable wire")
                                    .arg(content.reg.inUse)};
        }
    } catch (const FileFault &fault) {
        // Drops the wires and events read before the fault, so an error never travels with half a
        // register.
        content.reg = {};
        content.error = QStringLiteral("cannot use %1: %2").arg(path, fault.what);
    } catch (const nlohmann::json::exception &error) {
        content.reg = {};
        content.error =
            QStringLiteral("cannot use %1: %2").arg(path, QString::fromUtf8(error.what()));
    }
    return content;
}

QString writeWireFile(const QString &path, const WireRegister &reg)
{
    return writePreferencesFile(path, wireFileText(reg));
}

} // namespace kestrow
