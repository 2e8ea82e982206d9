#include "services/preferences_backend.h"

#include "services/preferences_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace kestrow {
namespace {

QString &folderSlot()
{
    static QString folder;
    return folder;
}

} // namespace

void registerFolderLocatorBackend()
{
    folderSlot().clear();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Before the application is named, the location is the shared data folder itself; keep the
    // table in a folder of its own there.
    if (!folder.isEmpty() && QCoreApplication::applicationName().isEmpty())
        folder += QStringLiteral("/kestrow");
    if (folder.isEmpty())
        throw std::runtime_error("folder locator: no per-user application data folder");
    if (!QDir().mkpath(folder))
        throw std::runtime_error("folder locator: cannot create " + folder.toStdString());
    folderSlot() = folder;
}

void registerPreferencesBackend()
{
    if (folderSlot().isEmpty())
        throw std::runtime_error("preferences backend: no application data folder was located");
    PreferencesStore::setBackendPath(folderSlot() + QStringLiteral("/preferences.json"));
}

QString appDataFolder()
{
    return folderSlot();
}

} // namespace kestrow
