#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

namespace kestrow::cli {

/// A time given on the command line: ISO 8601 (local time when it has no offset), or UTC
/// milliseconds since the epoch.
std::optional<std::int64_t> parseTime(const QString &text);

/// The casts as a table, newest first. Returns the exit code.
int listCasts(const std::string &dbPath, std::string &out);
/// One cast or a time range to CSV: to outPath, or beside the display's exports when empty.
int exportCsv(const std::string &dbPath, std::optional<int> cast, std::int64_t fromMs,
              std::int64_t toMs, const QString &outPath, const QStringList &mediaRoots,
              const QString &fallback, std::string &out);
/// Integrity, version, row counts and sizes.
int check(const std::string &dbPath, std::string &out);

} // namespace kestrow::cli
