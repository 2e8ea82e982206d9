/*
 * Gives each operation on the register the same course: a lambda around one register function goes
 * to apply, which runs it, stores the result, keeps it and then notifies. The first non-empty text
 * from the step or the store ends that course and goes back to the caller as it is.
 */
#include "wire/wire_book.h"

#include <utility>

namespace kestrow {

WireBook::WireBook(Store store, Clock clock, Changed changed)
    : m_store(std::move(store))
    , m_clock(std::move(clock))
    , m_changed(std::move(changed))
{}

// A change is made on a copy and kept only once the store has taken it, so a refused store
// leaves the register as it was.
template<class Step>
QString WireBook::apply(Step &&step)
{
    WireRegister next = m_reg;
    // The clock is read once per change, so everything a step records bears the same time.
    if (QString refused = step(next, m_clock()); !refused.isEmpty())
        return refused;
    if (QString failed = m_store(next); !failed.isEmpty())
        return failed;
    // Replaces the wires along with the rest, so pointers into the old register are stale from
    // here on. The callback runs afterwards, which lets a holder of such a pointer look its wire
    // up again.
    m_reg = std::move(next);
    if (m_changed)
        m_changed();
    return {};
}

QString WireBook::install(const Wire &wire)
{
    return apply([&](WireRegister &reg, std::int64_t now) { return installWire(reg, wire, now); });
}

QString WireBook::use(const QString &id)
{
    return apply([&](WireRegister &reg, std::int64_t now) { return useWire(reg, id, now); });
}

QString WireBook::unuse()
{
    return apply([&](WireRegister &reg, std::int64_t now) { return unuseWire(reg, now); });
}

QString WireBook::cut(const QString &id, double metres)
{
    return apply(
        [&](WireRegister &reg, std::int64_t now) { return cutWire(reg, id, metres, now); });
}

QString WireBook::test(const QString &id, double load, QDate date)
{
    return apply(
        [&](WireRegister &reg, std::int64_t now) { return testWire(reg, id, load, date, now); });
}

QString WireBook::retire(const QString &id)
{
    return apply([&](WireRegister &reg, std::int64_t now) { return retireWire(reg, id, now); });
}

} // namespace kestrow
