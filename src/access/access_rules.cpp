/*
 * Decides permissions, lockouts, idle expiry and the checks on PINs, user names and removals as
 * pure functions. Nothing here reads a clock or a file: time, limits and earlier state come in as
 * arguments, and the caller must keep the LockoutState it gets back and pass it in next time. The
 * text checks return an empty string to accept and otherwise the reason for refusal.
 */
#include "access/access_rules.h"

#include <QRegularExpression>

#include <algorithm>

namespace kestrow {

QString roleName(Role role)
{
    switch (role) {
    case Role::Operator:
        return QStringLiteral("operator");
    case Role::Technician:
        return QStringLiteral("technician");
    case Role::Administrator:
        return QStringLiteral("administrator");
    }
    return {};
}

// Searches through roleName(), so both directions share one spelling. The match is exact:
// "Operator" with a capital gives nullopt.
std::optional<Role> roleFromName(const QString &name)
{
    for (Role role : {Role::Operator, Role::Technician, Role::Administrator})
        if (roleName(role) == name)
            return role;
    return std::nullopt;
}

bool mayDo(Role role, Action action, bool anyUsers)
{
    switch (action) {
    case Action::Acknowledge:
    case Action::Silence:
    case Action::ChangeLook:
    case Action::FlipPage:
    case Action::ListCasts:
    case Action::Plot:
    case Action::Export:
        return true;
    case Action::Calibration:
    case Action::AlarmLimit:
    case Action::Wire:
    case Action::LookSchedule:
        return !anyUsers || role != Role::Operator;
    case Action::ManageUsers:
        return !anyUsers || role == Role::Administrator;
    }
    return false;
}

std::int64_t lockoutLeftMs(const LockoutState &state, std::int64_t nowMs,
                           const AccessLimits &limits)
{
    const std::int64_t full = std::int64_t{limits.lockoutS} * 1000;
    // With a 300 s lockout, an end 600,000 ms ahead after the clock was set back still counts as
    // 300,000 ms; an end already past gives 0.
    return std::clamp<std::int64_t>(state.lockedUntilMs - nowMs, 0, full);
}

LockoutState afterFailure(const LockoutState &state, std::int64_t nowMs, const AccessLimits &limits)
{
    if (lockoutLeftMs(state, nowMs, limits) > 0)
        return state; // refused like a wrong PIN, but the lockout runs on as it is
    LockoutState next = state;
    // A negative count is taken as 0, so it cannot buy extra tries.
    next.failures = std::max(0, state.failures) + 1;
    // With maxFailures 5, the fifth failure stores a count of 0 and an end lockoutS ahead, so five
    // fresh tries follow the lockout.
    if (next.failures >= limits.maxFailures) {
        next.failures = 0;
        next.lockedUntilMs = nowMs + std::int64_t{limits.lockoutS} * 1000;
    }
    return next;
}

LockoutState afterSuccess(const LockoutState &state)
{
    LockoutState next = state;
    // lockedUntilMs stays as it is; once past, it no longer counts in lockoutLeftMs().
    next.failures = 0;
    return next;
}

QString lockoutClock(std::int64_t leftMs)
{
    // Adding 999 rounds up: 61,001 ms becomes 62 s, shown as "1:02", and "0:00" appears only when
    // nothing is left.
    const std::int64_t seconds = (std::max<std::int64_t>(leftMs, 0) + 999) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool idleExpired(std::int64_t lastActivityMs, std::int64_t nowMs, const AccessLimits &limits)
{
    return nowMs - lastActivityMs >= std::int64_t{limits.idleLogoutS} * 1000;
}

QString pinProblem(const QString &pin)
{
    // The PIN is judged as text, so leading zeros count: 000123 has six digits.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{6,12}$"));
    if (!digits.match(pin).hasMatch())
        return QStringLiteral("a PIN is 6 to 12 digits");
    return {};
}

QString nameProblem(const QString &name)
{
    static const QRegularExpression allowed(QStringLiteral("^[^\\x00-\\x1f\\x7f\"\\\\,]{1,32}$"));
    if (!allowed.match(name).hasMatch() || name.trimmed() != name)
        return QStringLiteral("a name is 1 to 32 characters, without quotes, commas, backslashes, "
                              "control characters or spaces at either end");
    return {};
}

QString removalProblem(const std::vector<UserRole> &users, const QString &name)
{
    const auto found =
        std::find_if(users.begin(), users.end(), [&](const UserRole &u) { return u.name == name; });
    if (found == users.end())
        return QStringLiteral("no user named %1").arg(name);
    // Removing the only user leaves none, which opens everything in mayDo(), so no administrator
    // is needed afterwards.
    if (users.size() == 1)
        return {};
    // The rule holds for technicians too: of two technicians without an administrator, neither may
    // be removed.
    const bool otherAdministrator = std::any_of(users.begin(), users.end(), [&](const UserRole &u) {
        return u.name != name && u.role == Role::Administrator;
    });
    if (!otherAdministrator)
        return QStringLiteral("%1 may not be removed: no other administrator would remain "
                              "(add one first, or remove the others)")
            .arg(name);
    return {};
}

} // namespace kestrow
