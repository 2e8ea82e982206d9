/*
 * Settles whose name a tool run under sudo records and who owns the files it leaves: the
 * environment comes before the account, and the folder's owner decides.
 */
#include "access/terminal.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrow {

QString unixUser()
{
    // An empty SUDO_USER counts as unset; an account without a passwd entry is named by its
    // number.
    if (const char *sudoUser = std::getenv("SUDO_USER"); sudoUser && *sudoUser)
        return QString::fromLocal8Bit(sudoUser);
    if (const passwd *entry = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(::getuid());
}

void giveToFolderOwner(const QString &folder, const char *program)
{
    struct stat owner {};
    if (::geteuid() != 0 || ::stat(QFile::encodeName(folder).constData(), &owner) != 0)
        return;
    for (const char *name : {"users.json", "wires.json", "history.sqlite3", "history.sqlite3-wal",
                             "history.sqlite3-shm"}) {
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(QLatin1String(name)));
        struct stat info {};
        // lstat() sees a link itself, so a symlink with one of these names is skipped, where
        // chown() would change its target. A missing file is passed over silently.
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
            (info.st_uid != owner.st_uid || info.st_gid != owner.st_gid) &&
            ::chown(path.constData(), owner.st_uid, owner.st_gid) != 0)
            std::fprintf(stderr, "%s: cannot give %s to the folder's owner\n", program,
                         path.constData());
    }
}

} // namespace kestrow
