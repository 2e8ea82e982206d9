#pragma once

#include "core/listeners.h"
#include "core/registry.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace kestrow {

/// One row of the audit trail: who did what to which thing, from what to what.
struct AuditRow {
    std::int64_t utcMs = 0;
    QString user;   ///< the technician's name, "cli:<unix user>" at the terminal, "" for no one
    QString role;   ///< "operator", "technician" or "administrator"
    QString action; ///< one of auditActions()
    QString target; ///< what changed: "para1_0", "tension_alarm", a wire id, a user
    QString oldValue;
    QString newValue;
    bool operator==(const AuditRow &) const = default;
};

/// login, login_failed, lockout, logout, idle_logout, calibration, alarm_limit, wire,
/// user_added, user_removed, pin_changed.
const QStringList &auditActions();

/// The audit rows as they happen on this display, for those who keep them (the wire log) and
/// pass them on (the ship's broker). Reading it creates nothing else.
struct AuditTrail {
    Listeners<const AuditRow &> rows;
};

extern const ValueProvider<AuditTrail> auditTrailProvider;

} // namespace kestrow
