#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrow {

/// Who acts: the operator needs no PIN; a technician and an administrator log in with theirs.
enum class Role { Operator, Technician, Administrator };

/// "operator", "technician" or "administrator": the form stored, listed and audited.
QString roleName(Role role);
std::optional<Role> roleFromName(const QString &name);

/// What a person at the display or the terminal may ask for.
enum class Action {
    // The operator's: never behind a PIN.
    Acknowledge,
    Silence,
    ChangeLook,
    FlipPage,
    ListCasts,
    Plot,
    Export,
    // What governs safety: a technician's.
    Calibration,
    AlarmLimit,
    Wire,
    LookSchedule,
    // An administrator's.
    ManageUsers,
};

/// Whether someone in this role may do this. anyUsers: whether a technician or administrator
/// exists at all; until one does, everything is open, as before PINs existed.
bool mayDo(Role role, Action action, bool anyUsers);

/// The limits of logging in, from `[access]` in kestrow.conf.
struct AccessLimits {
    int idleLogoutS = 120; ///< 30..3600
    int maxFailures = 5;   ///< 3..10
    int lockoutS = 300;    ///< 30..3600
};

/// Wrong PINs in a row, over all users of this display, and the end of a lockout they caused.
struct LockoutState {
    int failures = 0;
    std::int64_t lockedUntilMs = 0; ///< UTC; 0 when no lockout was ever set
    bool operator==(const LockoutState &) const = default;
};

/// Milliseconds of the lockout left at nowMs (0 when logins are open). A clock set back never
/// makes a lockout longer than its full length.
std::int64_t lockoutLeftMs(const LockoutState &state, std::int64_t nowMs,
                           const AccessLimits &limits);
/// After a wrong PIN (or any PIN during a lockout): counts it, and locks once the count reaches
/// the limit; the count starts again with the lockout.
LockoutState afterFailure(const LockoutState &state, std::int64_t nowMs,
                          const AccessLimits &limits);
/// After a right PIN outside a lockout: the count starts again.
LockoutState afterSuccess(const LockoutState &state);
/// "m:ss" of the time left, rounded up to the second.
QString lockoutClock(std::int64_t leftMs);

/// Whether the display has been idle long enough to log out by itself.
bool idleExpired(std::int64_t lastActivityMs, std::int64_t nowMs, const AccessLimits &limits);

/// Why a PIN is refused (6 to 12 digits), or an empty text.
QString pinProblem(const QString &pin);
/// Why a user's name is refused (1 to 32 characters, no control characters, quotes, commas or
/// backslashes, no spaces at either end), or an empty text.
QString nameProblem(const QString &name);

/// A user as the rules see it.
struct UserRole {
    QString name;
    Role role = Role::Technician;
};
/// Why this user may not be removed, or an empty text: a user goes only while another
/// administrator remains, or when it is the last user of all.
QString removalProblem(const std::vector<UserRole> &users, const QString &name);

} // namespace kestrow
