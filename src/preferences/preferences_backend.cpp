#include "preferences/preferences_backend.h"

#include "core/console.h"
#include "preferences/preferences_store.h"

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
    // Registers even without a folder: the store then fails when it is opened, with the reason.
    if (folderSlot().isEmpty())
        PreferencesStore::setBackendFailure(
            QStringLiteral("preferences backend: no per-user application data folder was located"));
    else
        PreferencesStore::setBackendPath(folderSlot() + QStringLiteral("/preferences.json"));
}

void registerBackends()
{
    for (void (*registration)() : {&registerFolderLocatorBackend, &registerPreferencesBackend}) {
        try {
            registration();
        } catch (const std::exception &error) {
            console::writeLine(QStringLiteral("Backend registration failed: ") +
                               QString::fromUtf8(error.what()));
        }
    }
}

QString appDataFolder()
{
    return folderSlot();
}

} // namespace kestrow
