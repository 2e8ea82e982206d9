#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <string>

namespace kestrow {

/// What reading the preferences file found: its entries (an empty object when the file doesn't
/// exist yet), or the reason it could not be read or parsed.
struct PreferencesFileContent {
    nlohmann::ordered_json entries = nlohmann::ordered_json::object();
    QString error; ///< empty when the entries are valid
};

/// Reads and parses the preferences file, through a symbolic link if it is one. A missing file is
/// an empty store; a link to a missing file, a file that cannot be read, is too large, is not
/// valid JSON or does not hold one JSON object is an error.
PreferencesFileContent readPreferencesFile(const QString &path);

/// Replaces the file atomically: writes a temporary file of a unique name beside it, with the old
/// file's mode (0600 for a new one), fsyncs it, renames it over the file, then fsyncs the folder,
/// so that a crash or power cut leaves either the old or the new content. A symbolic link is
/// written through: the file it leads to is replaced, in that file's folder. Returns an empty
/// text, or the error.
QString writePreferencesFile(const QString &path, const std::string &bytes);

/// Removes the temporary files that saves interrupted by a crash left beside the file (those
/// older than a minute, so that a save under way is never disturbed).
void removeLeftoverTemporaries(const QString &path);

} // namespace kestrow
