/*
 * Carries out the commands of a history tool: listing casts, printing the wire log, exporting
 * frames and audit rows as CSV, and checking the database. Each command opens the database
 * read-only, appends its text or its error message to the caller's string instead of printing, and
 * returns 0 or 1 in the manner of an exit status. parseTime and exportRequest turn option text
 * into the cast number or time range that an export needs, with the reason when they cannot.
 * displayRuns tells a cast still in progress from one that was cut short.
 */
#include "history_cli.h"

#include "history/audit_log.h"
#include "history/csv_export.h"
#include "history/history_reader.h"
#include "history/history_schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include <signal.h>

namespace kestrow::cli {

namespace {

// Shows the time in this machine's time zone and drops the milliseconds.
std::string localTime(std::int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        .toStdString();
}

// Hours are not wrapped into days: 90061000 ms gives 25:01:01. Part seconds are cut off, not
// rounded.
std::string duration(std::int64_t ms)
{
    const std::int64_t s = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d", s / 3600,
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    return text;
}

// Formats through a fixed buffer, so a line longer than 511 bytes is cut. The arguments go to a C
// format: pass c_str(), not a std::string.
void appendf(std::string &out, const char *format, auto... args)
{
    char line[512];
    std::snprintf(line, sizeof line, format, args...);
    out += line;
}

} // namespace

// A plain number is taken as UTC milliseconds before any date is tried, so 2026 means 2026 ms
// after the epoch, not the year. An ISO time without a zone is local time; one ending in Z is UTC.
std::optional<std::int64_t> parseTime(const QString &text)
{
    bool isNumber = false;
    const qint64 ms = text.toLongLong(&isNumber);
    if (isNumber)
        return ms;
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

// On success error is empty and either cast or both times are set. Test error first, because the
// other fields are not filled in when it is set. A range whose two ends are equal is accepted.
ExportRequest exportRequest(const std::optional<QString> &cast, const std::optional<QString> &from,
                            const std::optional<QString> &to)
{
    ExportRequest request;
    if (cast && (from || to)) {
        request.error = QStringLiteral("give --cast N, or --from T and --to T, not both");
        return request;
    }
    if (cast) {
        bool ok = false;
        const int number = cast->toInt(&ok);
        if (!ok || number < 1)
            request.error = QStringLiteral("--cast \"%1\" is not a cast number (1, 2, ...; "
                                           "see the casts command)")
                                .arg(*cast);
        else
            request.cast = number;
        return request;
    }
    if (!from && !to) {
        request.error = QStringLiteral("give --cast N, or --from T and --to T");
        return request;
    }
    // Reached with at least one end given, so this catches exactly one missing.
    if (!from || !to) {
        request.error = QStringLiteral("a range needs both --from T and --to T");
        return request;
    }
    const auto fromMs = parseTime(*from);
    const auto toMs = parseTime(*to);
    const QString timeHelp =
        QStringLiteral("is not a time (ISO 8601 such as 2026-12-17T06:00, or UTC milliseconds)");
    if (!fromMs) {
        // Passing both texts to a single arg() call replaces them in one pass, so a %2 typed by
        // the user is not taken for a placeholder.
        request.error = QStringLiteral("--from \"%1\" %2").arg(*from, timeHelp);
    } else if (!toMs) {
        request.error = QStringLiteral("--to \"%1\" %2").arg(*to, timeHelp);
    } else if (*toMs < *fromMs) {
        request.error =
            QStringLiteral("the range ends (--to %1) before it starts (--from %2)").arg(*to, *from);
    } else {
        request.fromMs = *fromMs;
        request.toMs = *toMs;
    }
    return request;
}

std::string noWireLogText(const std::string &dbPath)
{
    return "no wire log at " + dbPath +
           "\ngive one with --db FILE; the kiosk's is "
           "/var/lib/kestrow/.local/share/kestrow/history.sqlite3\n";
}

// Looks for display.lock in the database's own folder and asks whether the process named in it
// still exists. A lock file left behind by a crash therefore does not count as a running display.
bool displayRuns(const std::string &dbPath)
{
    const QString lockPath =
        QFileInfo(QString::fromStdString(dbPath)).dir().filePath(QStringLiteral("display.lock"));
    if (!QFileInfo::exists(lockPath))
        return false;
    // Read, never taken: the display owns the lock.
    qint64 pid = 0;
    QString host;
    QString application;
    if (!QLockFile(lockPath).getLockInfo(&pid, &host, &application) || pid <= 0)
        return false;
    if (host != QSysInfo::machineHostName())
        return true; // another machine's display: assume it runs
    // Signal 0 delivers nothing and only tests whether the process exists. EPERM means that it
    // exists but belongs to another user; errno is looked at only when kill has failed.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int listCasts(const std::string &dbPath, std::string &out)
{
    sql::Db db = history_query::openReadOnly(dbPath);
    const auto casts = history_query::casts(db);
    // A cast left open by a display that is gone was cut short, not running.
    const char *open = displayRuns(dbPath) ? "running" : "interrupted";
    // The column widths must match those of the row format below, or the headings drift from their
    // values.
    appendf(out, "%5s  %-19s  %-19s  %10s  %9s  %11s  %9s  %8s  %8s\n", "cast", "start", "end",
            "duration", "max depth", "max tension", "at depth", "payout", "haul-in");
    for (const auto &c : casts) {
        // The temporary strings from localTime and duration live until the call ends, which keeps
        // their c_str() pointers valid while the line is formatted.
        appendf(out, "%5d  %-19s  %-19s  %10s  %9.2f  %11.2f  %9.2f  %8.2f  %8.2f\n", c.number,
                localTime(c.startMs).c_str(), c.endMs ? localTime(*c.endMs).c_str() : open,
                duration(c.durationMs()).c_str(), c.maxDepth, c.maxTension, c.maxTensionDepth,
                c.maxPayoutSpeed, c.maxHaulSpeed);
    }
    appendf(out, "%zu casts\n", casts.size());
    return 0;
}

// Passes all casts on and leaves the selection to the filter. Returns 0 even if nothing matches.
int wireLog(const std::string &dbPath, const WireLogFilter &filter, std::string &out)
{
    sql::Db db = history_query::openReadOnly(dbPath);
    out += wireLogCsv(history_query::casts(db), filter);
    return 0;
}

// With a cast number, the fromMs and toMs passed in are ignored and replaced by the cast's own
// times. A failure returns 1 with its reason in out.
int exportCsv(const std::string &dbPath, std::optional<int> cast, std::int64_t fromMs,
              std::int64_t toMs, const QString &outPath, const QStringList &mediaRoots,
              const QString &fallback, const WinchLabel &winch, std::string &out)
{
    sql::Db db = history_query::openReadOnly(dbPath);
    QString name;
    if (cast) {
        const auto found = history_query::cast(db, *cast);
        if (!found) {
            appendf(out, "no cast %d\n", *cast);
            return 1;
        }
        fromMs = found->startMs;
        // A cast still open has no end, so the export stops at its last frame.
        toMs = found->endMs.value_or(found->lastFrameMs);
        // Padded to four digits so that names sort in cast order: cast 7 gives
        // kestrow-cast-0007.csv.
        name = QStringLiteral("kestrow-cast-%1.csv").arg(*cast, 4, 10, QLatin1Char('0'));
    } else {
        // Local time without colons, which FAT file systems, common on USB sticks, do not allow in
        // names.
        const auto stamp = [](std::int64_t ms) {
            return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyyMMdd-HHmmss"));
        };
        name = QStringLiteral("kestrow-%1-%2.csv").arg(stamp(fromMs), stamp(toMs));
    }
    QString path = outPath;
    // A path given by the caller is used as it is, and the generated name is then not needed.
    // Otherwise a folder is chosen, with a notice when it is not on a removable medium.
    if (path.isEmpty()) {
        const csv::ExportFolder folder = csv::chooseExportFolder(mediaRoots, fallback);
        if (folder.path.isEmpty()) {
            out += "no writable folder for the export\n";
            return 1;
        }
        if (!folder.medium)
            out += "no USB stick mounted; writing to this machine\n";
        path = QDir(folder.path).filePath(name);
    }
    // Nothing here sets the flag, so the export runs until it is done or fails. The empty callback
    // discards the progress reports.
    const std::atomic_bool cancel{false};
    const auto outcome =
        csv::exportFrames(db, fromMs, toMs, path, winch, cancel, [](std::int64_t) {});
    if (!outcome.error.isEmpty()) {
        appendf(out, "export failed: %s\n", qPrintable(outcome.error));
        return 1;
    }
    appendf(out, "%" PRId64 " rows written to %s\n", outcome.rows, qPrintable(path));
    return 0;
}

int auditCsv(const std::string &dbPath, std::optional<std::int64_t> fromMs,
             std::optional<std::int64_t> toMs, const QString &outPath, std::string &out)
{
    sql::Db db = history_query::openReadOnly(dbPath);
    // A wire log no display of this version has opened yet has no audit rows.
    const bool hasAudit =
        db.queryInt("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'audit'") >
        0;
    // A missing limit becomes the smallest or largest 64-bit value, which leaves that side of the
    // range open.
    const auto rows =
        hasAudit ? history_query::audit(db, fromMs.value_or(INT64_MIN), toMs.value_or(INT64_MAX))
                 : std::vector<AuditRow>{};
    // Must be qualified: inside this function the plain name finds the cli function itself.
    const std::string csv = kestrow::auditCsv(rows);
    // Without a path the CSV is the whole output, with no summary line that would spoil it for a
    // program reading it.
    if (outPath.isEmpty()) {
        out += csv;
        return 0;
    }
    QFile file(outPath);
    // QFile buffers what is written, so a full disk may show only at the flush. Without that test
    // the command could report success for a file cut short.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(csv.data(), static_cast<qint64>(csv.size())) !=
            static_cast<qint64>(csv.size()) ||
        !file.flush()) {
        appendf(out, "cannot write %s: %s\n", qPrintable(outPath), qPrintable(file.errorString()));
        return 1;
    }
    appendf(out, "%zu rows written to %s\n", rows.size(), qPrintable(outPath));
    return 0;
}

// Reports on the database and returns 0 only if SQLite finds it intact. The sizes and row counts
// are for information and do not affect the result.
int check(const std::string &dbPath, std::string &out)
{
    sql::Db db = history_query::openReadOnly(dbPath);
    const std::string integrity = db.queryText("PRAGMA integrity_check");
    appendf(out, "database     %s\n", dbPath.c_str());
    appendf(out, "integrity    %s\n", integrity.c_str());
    appendf(out, "version      %" PRId64 " (this program writes %d)\n",
            db.queryInt("PRAGMA user_version"), schema::kVersion);
    const std::int64_t pageSize = db.queryInt("PRAGMA page_size");
    // SQLite keeps freed pages in the file for reuse. With 1000 pages of 4096 bytes and 100 of
    // them free, 3686400 bytes are in use and 409600 are free.
    appendf(out, "in use       %" PRId64 " bytes, %" PRId64 " free\n",
            (db.queryInt("PRAGMA page_count") - db.queryInt("PRAGMA freelist_count")) * pageSize,
            db.queryInt("PRAGMA freelist_count") * pageSize);
    // The -wal file holds committed changes not yet copied into the main file, so both count
    // towards the disk space. One that does not exist is shown as 0 bytes.
    for (const char *suffix : {"", "-wal"}) {
        const QFileInfo file(QString::fromStdString(dbPath) + QLatin1String(suffix));
        appendf(out, "file%-8s %" PRId64 " bytes\n", suffix, file.exists() ? file.size() : 0);
    }
    for (const char *table :
         {"frames", "seconds", "casts", "links", "calibration", "alarms", "audit"}) {
        // Tested first because counting the rows of a table that does not exist is an SQL error. A
        // table not found is left out of the report.
        const std::string exists =
            std::string("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '") +
            table + "'";
        if (db.queryInt(exists) > 0)
            appendf(out, "%-12s %" PRId64 " rows\n", table,
                    db.queryInt(std::string("SELECT count(*) FROM ") + table));
    }
    const auto span = [&db](const char *sql) { return db.queryInt(sql); };
    // On an empty table min and max give NULL, not a time, so the line is printed only when there
    // are frames.
    if (span("SELECT count(*) FROM frames") > 0)
        appendf(out, "full rate    %s to %s\n",
                localTime(span("SELECT min(t) FROM frames")).c_str(),
                localTime(span("SELECT max(t) FROM frames")).c_str());
    return integrity == "ok" ? 0 : 1;
}

} // namespace kestrow::cli
