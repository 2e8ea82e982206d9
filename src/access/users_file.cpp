/*
 * Reads and writes the users file and the lockout file as JSON, with the disk work left to the
 * preferences file functions. A change to the users takes a lock, reads and checks the whole file,
 * lets the caller edit the list and writes it back; an error before the write leaves the file
 * untouched. Errors travel as texts, and an empty text means success. A missing file is a normal
 * start, while an unreadable one is an error for the users and a lockout for logins.
 */
#include "access/users_file.h"

#include "preferences/preferences_file.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include <sys/stat.h>

namespace kestrow {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kUsersVersion = 1;

UsersContent failed(const QString &why)
{
    return UsersContent{{}, why};
}

// Checks one entry and leaves the reason in why when it returns none. The types are tested ahead
// of each get(), which throws on a mismatch.
std::optional<User> userFrom(const Json &entry, QString &why)
{
    if (!entry.is_object()) {
        why = QStringLiteral("a user is not an object");
        return std::nullopt;
    }
    const auto text = [&](const char *key) -> std::optional<std::string> {
        const auto it = entry.find(key);
        if (it == entry.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    };
    const auto name = text("name");
    const auto role = text("role");
    const auto hash = text("pin_hash");
    const auto created = entry.find("created_utc_ms");
    const auto last = entry.find("last_login_utc_ms");
    // last_login_utc_ms may be absent or null, and both leave lastLoginMs empty; a string there
    // refuses the entry.
    if (!name || !role || !hash || created == entry.end() || !created->is_number_integer() ||
        (last != entry.end() && !last->is_null() && !last->is_number_integer())) {
        why = QStringLiteral("a user lacks name, role, pin_hash or created_utc_ms, or has one of "
                             "the wrong type");
        return std::nullopt;
    }
    User user;
    user.name = QString::fromStdString(*name);
    const auto parsedRole = roleFromName(QString::fromStdString(*role));
    // The operator role is refused like an unknown one. rfind() from position 0 is a prefix test:
    // the hash has to start with the Argon2id mark.
    if (!nameProblem(user.name).isEmpty() || !parsedRole || *parsedRole == Role::Operator ||
        hash->rfind("$argon2id$", 0) != 0) {
        why = QStringLiteral("user \"%1\" has a bad name, role or PIN hash").arg(user.name);
        return std::nullopt;
    }
    user.role = *parsedRole;
    user.pinHash = *hash;
    user.createdMs = created->get<std::int64_t>();
    if (last != entry.end() && last->is_number_integer())
        user.lastLoginMs = last->get<std::int64_t>();
    return user;
}

// Keeps a file written before this rule 0600 too: the temporary file takes the old mode.
void restrictMode(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // Only the nine permission bits are compared, so 0644 is narrowed and 0600 left alone. A
    // missing file fails stat() and is skipped.
    if (::stat(native.constData(), &info) == 0 && (info.st_mode & 0777) != 0600)
        ::chmod(native.constData(), 0600);
}

} // namespace

QString usersFilePath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("users.json"));
}

QString lockoutFilePath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("login_lockout.json"));
}

UsersContent parseUsers(const std::string &text)
{
    // The false turns parse exceptions off; broken text comes back as a discarded value.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return failed(QStringLiteral("not a JSON object"));
    const auto version = json.find("version");
    if (version == json.end() || !version->is_number_integer() ||
        version->get<int>() != kUsersVersion)
        return failed(QStringLiteral("not version %1").arg(kUsersVersion));
    const auto list = json.find("users");
    if (list == json.end() || !list->is_array())
        return failed(QStringLiteral("no list of users"));
    UsersContent content;
    std::set<QString> names;
    // One bad entry refuses the whole file, and the users read before it are dropped too.
    for (const Json &entry : *list) {
        QString why;
        auto user = userFrom(entry, why);
        if (!user)
            return failed(why);
        if (!names.insert(user->name).second)
            return failed(QStringLiteral("user \"%1\" is listed twice").arg(user->name));
        content.users.push_back(std::move(*user));
    }
    return content;
}

std::string usersText(const std::vector<User> &users)
{
    Json list = Json::array();
    for (const User &user : users) {
        Json entry{{"name", user.name.toStdString()},
                   {"role", roleName(user.role).toStdString()},
                   {"pin_hash", user.pinHash},
                   {"created_utc_ms", user.createdMs}};
        entry["last_login_utc_ms"] = user.lastLoginMs ? Json(*user.lastLoginMs) : Json(nullptr);
        list.push_back(std::move(entry));
    }
    return Json{{"version", kUsersVersion}, {"users", std::move(list)}}.dump(2) + '\n';
}

UsersContent readUsersFile(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a link to nowhere looks missing. isSymLink() catches it and sends
    // it on to the read, instead of letting it pass for an empty list.
    if (!info.exists() && !info.isSymLink())
        return {};
    const PreferencesFileContent file = readPreferencesFile(path);
    if (!file.error.isEmpty())
        return failed(file.error);
    UsersContent content = parseUsers(file.entries.dump());
    if (!content.error.isEmpty())
        content.error = path + QStringLiteral(": ") + content.error;
    return content;
}

QString writeUsersFile(const QString &path, const std::vector<User> &users)
{
    restrictMode(path);
    return writePreferencesFile(path, usersText(users));
}

QString changeUsersFile(const QString &path,
                        const std::function<QString(std::vector<User> &)> &change)
{
    // The lock is held until this object goes out of scope, so it covers the read, the change and
    // the write. A list read outside it could be out of date by the time it is written back.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(5000))
        return QStringLiteral("%1 is being changed elsewhere; try again").arg(path);
    UsersContent content = readUsersFile(path);
    if (!content.error.isEmpty())
        return content.error;
    if (QString refusal = change(content.users); !refusal.isEmpty())
        return refusal;
    return writeUsersFile(path, content.users);
}

LockoutContent readLockoutFile(const QString &path, std::int64_t nowMs, const AccessLimits &limits)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};
    const PreferencesFileContent file = readPreferencesFile(path);
    const auto failures = file.entries.find("failures");
    const auto until = file.entries.find("locked_until_utc_ms");
    // A stored count is held within 0 and maxFailures: with a maximum of 5, a 9 counts as 5 and a
    // -2 as 0.
    if (file.error.isEmpty() && failures != file.entries.end() && failures->is_number_integer() &&
        until != file.entries.end() && until->is_number_integer())
        return {LockoutState{std::clamp(failures->get<int>(), 0, limits.maxFailures),
                             until->get<std::int64_t>()},
                {}};
    const QString why = file.error.isEmpty() ? QStringLiteral("not failures and "
                                                              "locked_until_utc_ms")
                                             : file.error;
    // With nowMs 1000000 and a lockout of 300 seconds the end is 1300000. Each later read of the
    // same bad file counts again from its own nowMs.
    return {LockoutState{0, nowMs + std::int64_t{limits.lockoutS} * 1000}, path + ": " + why};
}

QString writeLockoutFile(const QString &path, const LockoutState &state)
{
    const nlohmann::ordered_json json{{"failures", state.failures},
                                      {"locked_until_utc_ms", state.lockedUntilMs}};
    return writePreferencesFile(path, json.dump() + '\n');
}

} // namespace kestrow
