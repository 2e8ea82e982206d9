#include "history/history_settings.h"

#include <QDir>

#include <chrono>

#include <pwd.h>
#include <unistd.h>

namespace kestrow {

std::int64_t systemUtcMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

HistorySettings HistorySettings::forFolder(const QString &folder)
{
    HistorySettings settings;
    settings.folder = folder;
    const passwd *account = getpwuid(getuid());
    const QString user = QString::fromLocal8Bit(account ? account->pw_name : "root");
    settings.exportRoots = {QStringLiteral("/media/") + user, QStringLiteral("/run/media/") + user};
    settings.exportFallback = QDir::homePath() + QStringLiteral("/kestrow-exports");
    settings.clock = systemUtcMs;
    return settings;
}

} // namespace kestrow
