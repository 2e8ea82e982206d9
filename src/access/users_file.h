#pragma once

#include "access/access_rules.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrow {

/// One technician or administrator. The PIN is kept only as its Argon2id hash string.
struct User {
    QString name;
    Role role = Role::Technician;
    std::string pinHash;
    std::int64_t createdMs = 0;
    std::optional<std::int64_t> lastLoginMs;
    bool operator==(const User &) const = default;
};

/// What reading the users file found: its users (none when the file does not exist), or why it
/// could not be read, in English for the console and the terminal.
struct UsersContent {
    std::vector<User> users;
    QString error;
};

/// "users.json" in the folder that keeps "preferences.json".
QString usersFilePath(const QString &folder);
/// "login_lockout.json" beside it: the wrong PINs counted and the lockout's end.
QString lockoutFilePath(const QString &folder);

/// The users in a file's text: {"version":1,"users":[{"name","role","pin_hash","created_utc_ms",
/// "last_login_utc_ms"}]}. Anything else (a missing field, a wrong type, a name twice, a hash
/// that is not Argon2id's) is an error: a damaged file never opens the technicians' functions.
UsersContent parseUsers(const std::string &text);
std::string usersText(const std::vector<User> &users);
UsersContent readUsersFile(const QString &path);
/// Replaces the file atomically (as the preferences file is) with mode 0600. Returns the error,
/// or an empty text.
QString writeUsersFile(const QString &path, const std::vector<User> &users);
/// Runs change under the users file's lock ("users.json.lock"), so that the display and the
/// terminal never write over each other's change: change gets the file's users and returns
/// the error that stops the write (or empty to write them). Returns the error, or empty.
QString changeUsersFile(const QString &path,
                        const std::function<QString(std::vector<User> &users)> &change);

/// The stored lockout; a file that cannot be read counts as a lockout from nowMs (it never
/// lifts one), with the reason in error.
struct LockoutContent {
    LockoutState state;
    QString error;
};
LockoutContent readLockoutFile(const QString &path, std::int64_t nowMs, const AccessLimits &limits);
QString writeLockoutFile(const QString &path, const LockoutState &state);

} // namespace kestrow
