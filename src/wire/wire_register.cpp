/*
 * Applies the changes a wire register allows, each as a function that checks first and writes
 * afterwards, so a refused change returns its text and leaves the register as it was. An accepted
 * one updates the wire or the id in use and appends an event stamped with the time the caller
 * passes in. The wires and the id in use hold the present state, the events tell how it came
 * about, and each function here must keep the two in agreement.
 */
#include "wire/wire_register.h"

#include "core/constants.h"
#include "wire/wire_use.h"

#include <QDateTime>

#include <array>
#include <cmath>

namespace kestrow {
namespace {

// Indexed by the enum's value, so the order must follow WireEventKind; wireEventFromKey searches
// the same table.
const std::array<QString, kWireEventKindCount> &eventKeys()
{
    static const std::array<QString, kWireEventKindCount> keys{
        QStringLiteral("installed"), QStringLiteral("in_use"), QStringLiteral("out_of_use"),
        QStringLiteral("cut_back"),  QStringLiteral("tested"), QStringLiteral("retired")};
    return keys;
}

// The day is taken in UTC, like the event times, so it does not depend on the display's time zone.
QDate utcDay(std::int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).date();
}

QString unknown(const QString &id)
{
    return QStringLiteral("没有编号为 %1 的钢缆").arg(id);
}

// Only two kinds pass more than the defaults: CutBack gives the metres, Tested the load and the
// test's day.
void addEvent(WireRegister &reg, const QString &id, WireEventKind kind, std::int64_t nowMs,
              double value = 0, QDate date = {})
{
    reg.events.push_back(WireEvent{id, kind, nowMs, value, date});
}

} // namespace

QString wireEventKey(WireEventKind kind)
{
    return eventKeys()[static_cast<size_t>(kind)];
}

std::optional<WireEventKind> wireEventFromKey(const QString &key)
{
    for (int i = 0; i < kWireEventKindCount; ++i)
        if (eventKeys()[static_cast<size_t>(i)] == key)
            return static_cast<WireEventKind>(i);
    return std::nullopt;
}

QString wireEventTitle(WireEventKind kind)
{
    static const std::array<QString, kWireEventKindCount> titles{
        QStringLiteral("安装"), QStringLiteral("投入使用"), QStringLiteral("停用"),
        QStringLiteral("截短"), QStringLiteral("破断试验"), QStringLiteral("报废")};
    return titles[static_cast<size_t>(kind)];
}

const Wire *WireRegister::find(const QString &id) const
{
    for (const Wire &wire : wires)
        if (wire.id == id)
            return &wire;
    return nullptr;
}

// The pointer leads into the wires vector, which installWire may reallocate; look the wire up
// again after an install.
Wire *WireRegister::find(const QString &id)
{
    for (Wire &wire : wires)
        if (wire.id == id)
            return &wire;
    return nullptr;
}

QString installWire(WireRegister &reg, Wire wire, std::int64_t nowMs)
{
    if (QString problem = wireProblem(wire); !problem.isEmpty())
        return problem;
    // Ids are never reused: the casts of the old wire keep pointing at it alone.
    if (reg.find(wire.id))
        return QStringLiteral("编号 %1 已登记").arg(wire.id);
    // A new wire starts unretired and with an empty use map, whatever the caller filled in.
    wire.retired = false;
    wire.use.clear();
    if (!wire.installed.isValid())
        wire.installed = utcDay(nowMs);
    // The event comes first because the next line moves the wire away, and its id with it.
    addEvent(reg, wire.id, WireEventKind::Installed, nowMs);
    reg.wires.push_back(std::move(wire));
    return {};
}

QString useWire(WireRegister &reg, const QString &id, std::int64_t nowMs)
{
    const Wire *wire = reg.find(id);
    if (!wire)
        return unknown(id);
    if (wire->retired)
        return QStringLiteral("钢缆 %1 已报废").arg(id);
    if (reg.inUse == id)
        return QStringLiteral("钢缆 %1 已在使用").arg(id);
    // Switching wires needs no unuseWire before it: the old wire's OutOfUse and the new one's
    // InUse are recorded here, in that order and with the same time.
    if (!reg.inUse.isEmpty())
        addEvent(reg, reg.inUse, WireEventKind::OutOfUse, nowMs);
    reg.inUse = id;
    addEvent(reg, id, WireEventKind::InUse, nowMs);
    return {};
}

QString unuseWire(WireRegister &reg, std::int64_t nowMs)
{
    if (reg.inUse.isEmpty())
        return QStringLiteral("没有在用的钢缆");
    // Recorded before the clear, which wipes the id the event needs.
    addEvent(reg, reg.inUse, WireEventKind::OutOfUse, nowMs);
    reg.inUse.clear();
    return {};
}

QString cutWire(WireRegister &reg, const QString &id, double metres, std::int64_t nowMs)
{
    Wire *wire = reg.find(id);
    if (!wire)
        return unknown(id);
    if (wire->retired)
        return QStringLiteral("钢缆 %1 已报废").arg(id);
    if (!std::isfinite(metres) || metres <= 0)
        return QStringLiteral("截去长度须大于 0");
    // Keeps wireProblem's rule that the reserve stays below the length: 5000 m with 100 m in
    // reserve can lose 4899 m, but not 4900 m.
    if (wire->length - metres <= wire->reserve)
        return QStringLiteral("截短后长度须大于保留长度 %1 m").arg(format(wire->reserve));
    wire->length -= metres;
    // Length and map change together, because the map counts its stretches from the outboard end
    // that has just moved.
    cutUse(wire->use, metres);
    addEvent(reg, id, WireEventKind::CutBack, nowMs, metres);
    return {};
}

QString testWire(WireRegister &reg, const QString &id, double load, QDate date, std::int64_t nowMs)
{
    Wire *wire = reg.find(id);
    if (!wire)
        return unknown(id);
    if (wire->retired)
        return QStringLiteral("钢缆 %1 已报废").arg(id);
    // Tried on a copy, so that wireProblem can judge the whole wire with its new load while a
    // refusal leaves the registered one untouched.
    Wire tested = *wire;
    tested.testedLoad = load;
    tested.testDate = date.isValid() ? date : utcDay(nowMs);
    if (QString problem = wireProblem(tested); !problem.isEmpty())
        return problem;
    if (tested.testDate > utcDay(nowMs))
        return QStringLiteral("试验日期不能晚于今天");
    *wire = std::move(tested);
    addEvent(reg, id, WireEventKind::Tested, nowMs, load, *wire->testDate);
    return {};
}

QString retireWire(WireRegister &reg, const QString &id, std::int64_t nowMs)
{
    Wire *wire = reg.find(id);
    if (!wire)
        return unknown(id);
    if (wire->retired)
        return QStringLiteral("钢缆 %1 已报废").arg(id);
    // Taken out of use first, so that inUse does not go on naming a retired wire; useWire guards
    // the same rule by refusing retired ones.
    if (reg.inUse == id) {
        addEvent(reg, id, WireEventKind::OutOfUse, nowMs);
        reg.inUse.clear();
    }
    wire->retired = true;
    addEvent(reg, id, WireEventKind::Retired, nowMs);
    return {};
}

} // namespace kestrow
