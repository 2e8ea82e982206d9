/*
 * Creates the history database, brings older ones up to the current version, and turns rows of
 * casts back into summaries. migrate() reads the stored version once and runs each later step in
 * turn, so a database ends with the same tables whatever version it started from. The step to
 * version 2 also replays the kept frames through a CastDetector to fill the casts table. The row
 * readers go by column position, so they, the query text and the table definitions have to change
 * together.
 */
#include "history/history_schema.h"

#include "history/cast_detector.h"

#include <string>

namespace kestrow::schema {

namespace {

// Version 1: the frames (runs of identical frames kept as their first and last), the link
// states and the calibration trail.
constexpr const char *kVersion1 = R"(
CREATE TABLE frames (t INTEGER NOT NULL, speed REAL NOT NULL, tension REAL NOT NULL,
                     depth REAL NOT NULL);
CREATE INDEX frames_t ON frames (t);
CREATE TABLE links (t INTEGER NOT NULL, state TEXT NOT NULL);
CREATE TABLE calibration (t INTEGER NOT NULL, list INTEGER NOT NULL, idx INTEGER NOT NULL,
                          old_value REAL, new_value REAL);
PRAGMA user_version = 1;
)";

// Version 2: per-second aggregates (kept after the full-rate frames are pruned), the casts with
// the detector's carried state, and the alarm transitions.
constexpr const char *kVersion2 = R"(
CREATE TABLE seconds (s INTEGER PRIMARY KEY, n INTEGER NOT NULL,
                      speed_min REAL, speed_mean REAL, speed_max REAL,
                      tension_min REAL, tension_mean REAL, tension_max REAL,
                      depth_min REAL, depth_max REAL, depth_last REAL);
CREATE TABLE casts (number INTEGER PRIMARY KEY, start_t INTEGER NOT NULL, end_t INTEGER,
                    last_t INTEGER NOT NULL, max_depth REAL, max_depth_t INTEGER,
                    max_tension REAL, max_tension_depth REAL, max_tension_t INTEGER,
                    max_payout REAL, max_haul REAL, surface_since INTEGER, last_depth REAL);
CREATE INDEX casts_start ON casts (start_t);
CREATE TABLE alarms (t INTEGER NOT NULL, alarm_id TEXT NOT NULL, name TEXT NOT NULL,
                     transition TEXT NOT NULL, value REAL, limit_value REAL);
CREATE INDEX alarms_t ON alarms (t);
CREATE INDEX links_t ON links (t);
CREATE INDEX calibration_t ON calibration (t);
INSERT INTO seconds
SELECT t / 1000, count(*), min(speed), avg(speed), max(speed), min(tension), avg(tension),
       max(tension), min(depth), max(depth),
       (SELECT f2.depth FROM frames f2 WHERE f2.t / 1000 = frames.t / 1000 ORDER BY f2.t DESC,
        f2.rowid DESC LIMIT 1)
FROM frames GROUP BY t / 1000;
)";

// Version 3: the wire each cast ran on, with its loads at the time.
constexpr const char *kVersion3 = R"(
CREATE TABLE cast_wires (number INTEGER PRIMARY KEY, wire TEXT NOT NULL, abl REAL NOT NULL,
                         swl REAL NOT NULL);
PRAGMA user_version = 3;
)";

// Version 4: the audit trail (logins, lockouts, changes of what governs safety, users). Never
// pruned: it is the record of who changed what.
constexpr const char *kVersion4 = R"(
CREATE TABLE audit (t INTEGER NOT NULL, user TEXT NOT NULL, role TEXT NOT NULL,
                    action TEXT NOT NULL, target TEXT NOT NULL, old_value TEXT NOT NULL,
                    new_value TEXT NOT NULL);
CREATE INDEX audit_t ON audit (t);
PRAGMA user_version = 4;
)";

// Feeds every stored frame to a fresh detector, as if it had just arrived, and writes a row for
// each cast that ends on the way, plus one for a cast still open after the last frame. Needs the
// casts table to exist, so it runs after the version 2 script.
void rebuildCasts(sql::Db &db, double threshold, std::int64_t settleMs)
{
    CastDetector detector(threshold, settleMs);
    // The detector depends on order; rowid settles frames with the same millisecond by the order
    // they were inserted.
    sql::Stmt frames(db, "SELECT t, speed, tension, depth FROM frames ORDER BY t, rowid");
    sql::Stmt insert(db, "INSERT OR REPLACE INTO casts VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // Parameters follow the column order of casts. An optional without a value is left unbound,
    // which SQLite stores as NULL: a NULL end_t is what marks a cast as running.
    auto store = [&insert](const CastSummary &c, const CastDetectorState &state) {
        insert.bind(1, c.number).bind(2, c.startMs);
        if (c.endMs)
            insert.bind(3, *c.endMs);
        insert.bind(4, c.lastFrameMs).bind(5, c.maxDepth).bind(6, c.maxDepthMs);
        insert.bind(7, c.maxTension).bind(8, c.maxTensionDepth).bind(9, c.maxTensionMs);
        insert.bind(10, c.maxPayoutSpeed).bind(11, c.maxHaulSpeed);
        if (state.surfaceSinceMs)
            insert.bind(12, *state.surfaceSinceMs);
        if (state.lastDepth)
            insert.bind(13, *state.lastDepth);
        insert.run();
    };
    while (frames.step()) {
        const HistoryFrame frame{frames.integer(0), frames.real(1), frames.real(2), frames.real(3)};
        // An ended cast is stored with an empty state, since surface_since and last_depth only
        // serve to carry on an open one.
        if (detector.feed(frame) == CastDetector::Change::Ended)
            store(detector.lastEnded(), {});
    }
    // The frames may stop in the middle of a cast. Its row keeps the detector's state, so that
    // detection can resume from there.
    if (detector.open())
        store(*detector.open(), detector.state());
}

} // namespace

// The script sets user_version itself, inside the transaction, so tables and version number appear
// together or not at all.
void createVersion1(sql::Db &db)
{
    sql::Transaction transaction(db);
    db.exec(kVersion1);
    transaction.commit();
}

void refuseNewer(sql::Db &db)
{
    // A database at exactly kVersion passes; with kVersion 4, a stored 5 throws before anything is
    // written.
    const auto version = db.queryInt("PRAGMA user_version");
    if (version > kVersion)
        throw sql::Error(0, "history database version " + std::to_string(version) +
                                " is newer than this program");
}

void migrate(sql::Db &db, double surfaceThreshold, std::int64_t castSettleMs)
{
    refuseNewer(db);
    // Read once, before any step. Each test compares with this starting value, so an empty
    // database (0) passes through all four steps, while one at 2 gets only the steps to 3 and 4.
    const auto version = db.queryInt("PRAGMA user_version");
    if (version < 1)
        createVersion1(db);
    if (version < 2) {
        sql::Transaction transaction(db);
        // The script also fills seconds from the existing frames. Its t / 1000 is integer
        // division, so frames from 5000 to 5999 share row 5.
        db.exec(kVersion2);
        // Casts are found again from the frames an earlier version kept.
        rebuildCasts(db, surfaceThreshold, castSettleMs);
        // Unlike the other scripts, kVersion2 does not set the version. It is set here, after the
        // casts are rebuilt and in the same transaction, so a failed rebuild leaves the database
        // at version 1 to be tried again.
        db.exec("PRAGMA user_version = 2");
        transaction.commit();
    }
    if (version < 3) {
        sql::Transaction transaction(db);
        db.exec(kVersion3);
        transaction.commit();
    }
    if (version < 4) {
        sql::Transaction transaction(db);
        db.exec(kVersion4);
        transaction.commit();
    }
}

// The condition is pasted in as SQL text. It has to qualify shared names, as in "casts.number =
// 7", because cast_wires has a number column too. The left join keeps casts without a wire. Alarms
// count from start_t to end_t inclusive, or to last_t for a running cast: one at 5000 belongs to a
// cast that ran from 1000 to 5000.
std::string castsWithWireQuery(const std::string &where)
{
    // Warnings are kept under keys ending in "warning"; only alarms are counted.
    return "SELECT casts.*, w.wire, w.abl, w.swl, "
           "(SELECT count(*) FROM alarms a WHERE a.transition = 'raised' "
           "AND a.alarm_id NOT LIKE '%warning' AND a.t >= casts.start_t "
           "AND a.t <= coalesce(casts.end_t, casts.last_t)) "
           "FROM casts LEFT JOIN cast_wires w ON w.number = casts.number " +
           (where.empty() ? std::string() : "WHERE " + where + " ") + "ORDER BY casts.number DESC";
}

CastSummary castWithWireFromRow(const sql::Stmt &row)
{
    // The 13 columns of casts come first (0 to 12), then wire, abl and swl (13 to 15) and the
    // alarm count (16). A column added to casts would shift these last four.
    CastSummary c = castFromRow(row);
    // cast_wires.wire is NOT NULL, so a NULL here can only mean that the join found no row; the
    // wire then stays empty and its loads 0.
    if (!row.isNull(13)) {
        const std::string_view wire = row.text(13);
        c.wire = QString::fromUtf8(wire.data(), static_cast<qsizetype>(wire.size()));
        c.wireAbl = row.real(14);
        c.wireSwl = row.real(15);
    }
    c.alarmsRaised = static_cast<int>(row.integer(16));
    return c;
}

// Reads columns 0 to 10. The two after them, surface_since and last_depth, are detector state and
// have no place in a summary.
CastSummary castFromRow(const sql::Stmt &row)
{
    CastSummary c;
    c.number = static_cast<int>(row.integer(0));
    c.startMs = row.integer(1);
    if (!row.isNull(2))
        c.endMs = row.integer(2);
    c.lastFrameMs = row.integer(3);
    c.maxDepth = row.real(4);
    c.maxDepthMs = row.integer(5);
    c.maxTension = row.real(6);
    c.maxTensionDepth = row.real(7);
    c.maxTensionMs = row.integer(8);
    c.maxPayoutSpeed = row.real(9);
    c.maxHaulSpeed = row.real(10);
    return c;
}

} // namespace kestrow::schema
