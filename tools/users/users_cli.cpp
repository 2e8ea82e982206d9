#include "users_cli.h"

#include "access/pin_hash.h"
#include "access/users_file.h"
#include "history/audit_log.h"
#include "history/history_settings.h"
#include "history/history_writer.h"

#include <QDateTime>

#include <algorithm>

namespace kestrow::cli {
namespace {

UsersOutcome bad(const QString &why)
{
    return {2, {}, "kestrow-users: " + why.toStdString() + "\n" + usersUsage()};
}

UsersOutcome failed(const QString &why)
{
    return {1, {}, "kestrow-users: " + why.toStdString() + "\n"};
}

QString localTime(std::optional<std::int64_t> ms)
{
    if (!ms)
        return QStringLiteral("never");
    return QDateTime::fromMSecsSinceEpoch(*ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The change is done; the wire log must say who did it.
UsersOutcome audited(const UsersContext &context, const QString &action, const QString &target,
                     const QString &oldValue, const QString &newValue, std::string done)
{
    const AuditRow row{context.utcMs(),
                       QStringLiteral("cli:") + context.unixUser,
                       QStringLiteral("administrator"),
                       action,
                       target,
                       oldValue,
                       newValue};
    const std::string db = HistoryWriter::databasePath(HistorySettings::forFolder(context.folder));
    try {
        appendAuditRow(db, row);
    } catch (const std::exception &error) {
        return {1, done,
                "kestrow-users: the change is made, but its audit row could not be "
                "written to " +
                    db + ": " + error.what() + "\n"};
    }
    return {0, std::move(done), {}};
}

std::optional<QString> newPin(const UsersContext &context, bool fromStdin, QString &why)
{
    const auto pin = context.readPin(fromStdin, why);
    if (!pin)
        return std::nullopt;
    if (const QString problem = pinProblem(*pin); !problem.isEmpty()) {
        why = problem;
        return std::nullopt;
    }
    return pin;
}

} // namespace

std::string usersUsage()
{
    return "usage: kestrow-users add NAME --role technician|administrator [--pin-stdin]\n"
           "       kestrow-users list\n"
           "       kestrow-users remove NAME\n"
           "       kestrow-users pin NAME [--pin-stdin]\n"
           "A PIN is 6 to 12 digits, typed twice without echo, or given once on standard input\n"
           "with --pin-stdin; never on the command line.\n";
}

UsersOutcome runUsersCommand(const QStringList &arguments, const UsersContext &context)
{
    QStringList args = arguments;
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")))
        return {0, usersUsage(), {}};
    const bool fromStdin = args.removeAll(QStringLiteral("--pin-stdin")) > 0;
    std::optional<QString> roleText;
    if (const auto at = args.indexOf(QStringLiteral("--role")); at >= 0) {
        if (at + 1 >= args.size())
            return bad(QStringLiteral("--role needs technician or administrator"));
        roleText = args.takeAt(at + 1);
        args.removeAt(at);
    }
    for (const QString &arg : std::as_const(args))
        if (arg.startsWith(QLatin1Char('-')))
            return bad(QStringLiteral("unknown option %1").arg(arg));
    if (args.isEmpty())
        return bad(QStringLiteral("no command given"));
    const QString command = args.takeFirst();
    const bool takesName = command != QLatin1String("list");
    if (!QStringList{"add", "list", "remove", "pin"}.contains(command))
        return bad(QStringLiteral("unknown command %1").arg(command));
    if (args.size() != (takesName ? 1 : 0))
        return bad(takesName ? QStringLiteral("%1 takes one NAME").arg(command)
                             : QStringLiteral("list takes no NAME"));
    if ((command == QLatin1String("add")) != roleText.has_value())
        return bad(roleText ? QStringLiteral("--role is for add only")
                            : QStringLiteral("add needs --role technician|administrator"));
    if (fromStdin && command != QLatin1String("add") && command != QLatin1String("pin"))
        return bad(QStringLiteral("--pin-stdin is for add and pin only"));
    const QString name = takesName ? args.constFirst() : QString();
    const QString path = usersFilePath(context.folder);

    if (command == QLatin1String("list")) {
        const UsersContent content = readUsersFile(path);
        if (!content.error.isEmpty())
            return failed(content.error);
        QString text = QStringLiteral("%1  %2  %3  %4\n")
                           .arg(QStringLiteral("name"), -20)
                           .arg(QStringLiteral("role"), -13)
                           .arg(QStringLiteral("created"), -16)
                           .arg(QStringLiteral("last login"));
        for (const User &user : content.users)
            text += QStringLiteral("%1  %2  %3  %4\n")
                        .arg(user.name, -20)
                        .arg(roleName(user.role), -13)
                        .arg(localTime(user.createdMs), -16)
                        .arg(localTime(user.lastLoginMs));
        text += QStringLiteral("%1 users\n").arg(content.users.size());
        return {0, text.toStdString(), {}};
    }
    if (const QString problem = nameProblem(name); !problem.isEmpty())
        return bad(problem);
    std::optional<Role> role;
    if (roleText) {
        role = roleFromName(*roleText);
        if (!role || *role == Role::Operator)
            return bad(
                QStringLiteral("--role %1 is not technician or administrator").arg(*roleText));
    }
    // The PIN is asked for before the file is locked: the terminal may take its time.
    std::optional<std::string> hash;
    if (command == QLatin1String("add") || command == QLatin1String("pin")) {
        QString why;
        const auto pin = newPin(context, fromStdin, why);
        if (!pin)
            return bad(why);
        hash = hashPin(*pin);
        if (!hash)
            return failed(QStringLiteral("the PIN could not be hashed (out of memory?)"));
    }
    bool refusedInput = false;
    QString removedRole;
    const QString error = changeUsersFile(path, [&](std::vector<User> &users) -> QString {
        const auto found =
            std::find_if(users.begin(), users.end(), [&](const User &u) { return u.name == name; });
        refusedInput = true;
        if (command == QLatin1String("add")) {
            if (found != users.end())
                return QStringLiteral("a user named %1 exists already").arg(name);
            users.push_back(User{name, *role, *hash, context.utcMs(), std::nullopt});
        } else if (found == users.end()) {
            return QStringLiteral("no user named %1").arg(name);
        } else if (command == QLatin1String("pin")) {
            found->pinHash = *hash;
        } else {
            std::vector<UserRole> roles;
            for (const User &user : users)
                roles.push_back({user.name, user.role});
            if (const QString problem = removalProblem(roles, name); !problem.isEmpty())
                return problem;
            removedRole = roleName(found->role);
            users.erase(found);
        }
        refusedInput = false;
        return {};
    });
    if (!error.isEmpty())
        return refusedInput ? bad(error) : failed(error);
    if (command == QLatin1String("add"))
        return audited(context, QStringLiteral("user_added"), name, {}, roleName(*role),
                       "added " + name.toStdString() + " (" + roleName(*role).toStdString() +
                           ")\n");
    if (command == QLatin1String("pin"))
        return audited(context, QStringLiteral("pin_changed"), name, {}, {},
                       "new PIN set for " + name.toStdString() + "\n");
    return audited(context, QStringLiteral("user_removed"), name, removedRole, {},
                   "removed " + name.toStdString() + "\n");
}

} // namespace kestrow::cli
