#pragma once

#include "wire/wire_register.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>

namespace kestrow {

/// The one way to change the wire register: "钢缆" and kestrow-wire both call these, one
/// function per operation, so that whatever must guard or record a change does it here. Each
/// returns why it was refused (Chinese, one line), or an empty text once the change is made
/// and handed to the store.
class WireBook {
public:
    /// Stores a changed register; returns why it could not (the change is then refused).
    using Store = std::function<QString(const WireRegister &next)>;
    /// UTC milliseconds: the events' time and the test's default day.
    using Clock = std::function<std::int64_t()>;

    /// Runs after each change has been made, with the register already changed.
    using Changed = std::function<void()>;

    WireBook(Store store, Clock clock, Changed changed = {});

    const WireRegister &reg() const { return m_reg; }
    /// The register as read from the file (no event, nothing stored).
    void load(WireRegister reg) { m_reg = std::move(reg); }
    /// The register to change in place where no event is due (the wire's use map).
    WireRegister &live() { return m_reg; }

    QString install(const Wire &wire);
    QString use(const QString &id);
    QString unuse();
    QString cut(const QString &id, double metres);
    /// A break test; an invalid date means today (UTC).
    QString test(const QString &id, double load, QDate date);
    QString retire(const QString &id);

private:
    template<class Step>
    QString apply(Step &&step);

    WireRegister m_reg;
    Store m_store;
    Clock m_clock;
    Changed m_changed;
};

} // namespace kestrow
