#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kestrow::cli {

/// What a user command needs from outside: where the files are, who runs it, the PIN reader.
struct UsersContext {
    QString folder;   ///< the display's data folder: users.json and history.sqlite3
    QString unixUser; ///< the person at the terminal (audited as "cli:<unixUser>")
    /// Reads a PIN: twice without echo from the terminal, or once from standard input; none
    /// (with the reason in error) when it could not be read or the two did not match.
    std::function<std::optional<QString>(bool fromStdin, QString &error)> readPin;
    std::function<std::int64_t()> utcMs;
};

struct UsersOutcome {
    int code = 0; ///< 0 done, 1 the files failed, 2 bad input
    std::string out;
    std::string err;
};

std::string usersUsage();

/// Runs one of add NAME --role technician|administrator, list, remove NAME, pin NAME (each PIN
/// command with --pin-stdin optional), or --help. Every change is audited in the wire log.
UsersOutcome runUsersCommand(const QStringList &arguments, const UsersContext &context);

} // namespace kestrow::cli
