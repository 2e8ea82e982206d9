#pragma once

#include <QString>

namespace kestrow {

/// The folder-locator backend: resolves the per-user application data folder and creates it.
/// Throws std::runtime_error when there is no such folder or it cannot be created.
void registerFolderLocatorBackend();

/// The preferences-store backend: makes the store use "preferences.json" in the folder that the
/// folder locator found. Throws std::runtime_error when no folder was located.
void registerPreferencesBackend();

/// The folder found by registerFolderLocatorBackend; empty before or after a failed registration.
QString appDataFolder();

} // namespace kestrow
