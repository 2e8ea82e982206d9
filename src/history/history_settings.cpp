/*
 * Builds the display's default settings: export roots under the current user's media folders, a
 * fallback in the home folder and the system clock, with the other fields left at their declared
 * defaults.
 */
#include "history/history_settings.h"

#include "core/clock.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

namespace kestrow {

HistorySettings HistorySettings::forFolder(const QString &folder)
{
    HistorySettings settings;
    settings.folder = folder;
    const passwd *account = getpwuid(getuid());
    // getpwuid returns null when the user id has no account entry; "root" then names the media
    // folders.
    const QString user = QString::fromLocal8Bit(account ? account->pw_name : "root");
    settings.exportRoots = {QStringLiteral("/media/") + user, QStringLiteral("/run/media/") + user};
    settings.exportFallback = QDir::homePath() + QStringLiteral("/kestrow-exports");
    settings.clock = clock::utcMs;
    return settings;
}

} // namespace kestrow
