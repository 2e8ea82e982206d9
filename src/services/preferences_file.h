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

/// Reads and parses the preferences file. A missing file is an empty store; a file that cannot be
/// read, is too large, is not valid JSON or does not hold one JSON object is an error.
PreferencesFileContent readPreferencesFile(const QString &path);

/// Replaces the file atomically: writes a temporary file beside it, flushes and fsyncs it, renames
/// it over the file, then fsyncs the folder, so that a crash or power cut leaves either the old or
/// the new content. Returns an empty text, or the error.
QString writePreferencesFile(const QString &path, const std::string &bytes);

} // namespace kestrow
