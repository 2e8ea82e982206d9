#pragma once

#include "history/history_records.h"
#include "history/sqlite_db.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kestrow::csv {

/// Whether a folder is where a file system is mounted, ready and writable, other than the root
/// one: a USB stick, not a plain folder that happens to sit under /media.
bool isMountedMedium(const QString &path);

/// Where an export goes: a medium, or the fallback folder on the display itself.
struct ExportFolder {
    QString path; // empty when nothing is usable
    bool medium = false;
};

/// The first writable medium mounted under one of the roots (each root a folder of media, as
/// /media/<user>), else the fallback folder, created if need be.
ExportFolder chooseExportFolder(const QStringList &roots, const QString &fallback);

/// A UTC time in milliseconds as local ISO 8601 with milliseconds and the UTC offset,
/// "2026-12-17T12:13:30.125+08:00", appended to out.
void appendIsoTime(std::string &out, std::int64_t utcMs);

/// The header row's text (without the line end): each column with its unit, speed in the winch's
/// own speed unit, as the gauge shows it.
inline constexpr const char *kHeader = "time,speed,tension_kg,depth_m";

/// The file's first line (without the line end): "# winch <id> <name>", the name on one line.
std::string winchLine(const WinchLabel &winch);

struct Outcome {
    std::int64_t rows = 0;
    bool cancelled = false;
    QString error;       // empty on success; names the file, never its temporary
    int errorNumber = 0; // the system's error number of a failed write, 0 for others
};

/// Writes every recorded frame in [fromMs, toMs] to path, atomically: into a temporary file
/// beside it, renamed only when complete; the winch's line first, then the header. progress(rows)
/// runs every 100,000 rows; cancel is polled as often. A cancelled or failed export leaves no
/// file behind.
Outcome exportFrames(sql::Db &db, std::int64_t fromMs, std::int64_t toMs, const QString &path,
                     const WinchLabel &winch, const std::atomic_bool &cancel,
                     const std::function<void(std::int64_t rows)> &progress);

} // namespace kestrow::csv
