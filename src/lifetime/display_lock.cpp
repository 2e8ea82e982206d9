#include "lifetime/display_lock.h"

#include "core/console.h"

#include <QLockFile>

namespace kestrow {

std::unique_ptr<QLockFile> lockDisplay(const QString &folder, bool *refused)
{
    *refused = false;
    if (folder.isEmpty()) {
        // The display runs on without its folder, but a second one would not be stopped.
        console::writeLine(QStringLiteral("Display lock not taken: no per-user data folder; a "
                                          "second display would not be stopped"));
        return nullptr;
    }
    auto lock = std::make_unique<QLockFile>(folder + QStringLiteral("/display.lock"));
    // The lock lives as long as the display; only a holder that no longer runs makes it stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return lock;
    if (lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        lock->getLockInfo(&pid, &host, &application);
        console::writeLine(QStringLiteral("Another display is already running for this user "
                                          "(process %1); this one stops")
                               .arg(pid));
        *refused = true;
        return nullptr;
    }
    console::writeLine(
        QStringLiteral("Display lock not taken: cannot create %1").arg(lock->fileName()));
    return nullptr;
}

} // namespace kestrow
