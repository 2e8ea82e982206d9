#pragma once

#include "history/history_records.h"
#include "history/wire_log.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

namespace kestrow::cli {

/// A time given on the command line: ISO 8601 (local time when it has no offset), or UTC
/// milliseconds since the epoch.
std::optional<std::int64_t> parseTime(const QString &text);

/// What "export" was asked for, or why the request cannot be understood.
struct ExportRequest {
    std::optional<int> cast;
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
    QString error; // empty when the request is sound
};
/// Checks export's options (each given or not): a whole cast number, or a range of two times
/// whose end is not before its start.
ExportRequest exportRequest(const std::optional<QString> &cast, const std::optional<QString> &from,
                            const std::optional<QString> &to);

/// What is said when there is no wire log at the path: where to find one.
std::string noWireLogText(const std::string &dbPath);

/// Whether a display runs on the wire log at this path: the display's lock beside it is held by
/// a living process.
bool displayRuns(const std::string &dbPath);

/// The casts as a table, newest first; a cast without an end is "running" while a display
/// runs, else "interrupted". Returns the exit code.
int listCasts(const std::string &dbPath, std::string &out);
/// One cast or a time range to CSV: to outPath, or beside the display's exports when empty;
/// its first line names the winch.
int exportCsv(const std::string &dbPath, std::optional<int> cast, std::int64_t fromMs,
              std::int64_t toMs, const QString &outPath, const QStringList &mediaRoots,
              const QString &fallback, const WinchLabel &winch, std::string &out);
/// The wire log of the casts the filter takes, as CSV.
int wireLog(const std::string &dbPath, const WireLogFilter &filter, std::string &out);
/// The audit trail in [fromMs, toMs) (each end open when not given) as CSV, oldest first: to
/// outPath, or to out when empty. Returns the exit code.
int auditCsv(const std::string &dbPath, std::optional<std::int64_t> fromMs,
             std::optional<std::int64_t> toMs, const QString &outPath, std::string &out);
/// Integrity, version, row counts and sizes.
int check(const std::string &dbPath, std::string &out);

} // namespace kestrow::cli
