/*
 * Supplies the fixed list of action names for audit rows and the provider that builds an empty
 * trail on request.
 */
#include "access/audit_row.h"

namespace kestrow {

const QStringList &auditActions()
{
    // Built on the first call and shared afterwards, so callers may keep the reference instead of
    // copying the list.
    static const QStringList actions{QStringLiteral("login"),       QStringLiteral("login_failed"),
                                     QStringLiteral("lockout"),     QStringLiteral("logout"),
                                     QStringLiteral("idle_logout"), QStringLiteral("calibration"),
                                     QStringLiteral("alarm_limit"), QStringLiteral("wire"),
                                     QStringLiteral("user_added"),  QStringLiteral("user_removed"),
                                     QStringLiteral("pin_changed")};
    return actions;
}

const ValueProvider<AuditTrail> auditTrailProvider{
    "auditTrailProvider", [](ProviderRef &) { return std::make_unique<AuditTrail>(); }};

} // namespace kestrow
