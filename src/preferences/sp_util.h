#pragma once

// Start-up registers the backends of the store whose handle this holds.
#include "preferences/preferences_backend.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kestrow {

class PreferencesStore;

/// Holds the one shared handle of the preferences store for the whole run.
class SPUtil {
public:
    SPUtil() = delete;

    /// Obtains the store's handle and keeps it. done runs on a later turn of the event loop, with
    /// an empty text once the handle is there, or with the reason the store could not be opened.
    static void init(std::function<void(const QString &error)> done);

    /// The boolean under "initialized", or false when there is none (or no handle yet). Throws
    /// PreferencesTypeError when the key holds another type.
    static bool getBool();

    /// Stores true under "initialized"; the completion may be ignored.
    static QFuture<void> setBool();

    /// The store's handle; null until init has completed.
    static PreferencesStore *prefs();

    /// Drops the handle after finishing its pending writes: at the application's exit, and in
    /// tests that point the store at a new folder. An init still under way is forgotten.
    static void release();

private:
    static void finishInit(std::shared_ptr<PreferencesStore> store, const QString &error);

    static std::shared_ptr<PreferencesStore> _prefs;
    static std::shared_ptr<PreferencesStore> s_opening; // until its open answers
    static std::vector<std::function<void(const QString &)>> s_waiting;
    static int s_generation;
};

} // namespace kestrow
