#pragma once

#include <QString>

namespace kestrow {

/// The folder-locator backend: resolves the per-user application data folder and creates it.
/// Throws std::runtime_error when there is no such folder or it cannot be created.
void registerFolderLocatorBackend();

/// The preferences-store backend: makes the store use "preferences.json" in the folder that the
/// folder locator found. Without a folder it still registers, and opening the store fails.
void registerPreferencesBackend();

/// Start-up's registrations: the folder locator, then the preferences store, each in its own
/// guard; a failure writes one console line and the next registration still runs.
void registerBackends();

/// The folder found by registerFolderLocatorBackend; empty before or after a failed registration.
QString appDataFolder();

} // namespace kestrow
