/*
 * Keeps the SQL for the writer's rows compiled for one connection, so that a batch has only to
 * bind values and run. Running a statement to its end clears it for the next row.
 */
#pragma once

#include "history/audit_log.h"
#include "history/history_writer.h"

namespace kestrow {

// The writer's prepared statements, made once per connection.
struct HistoryWriter::Statements {
    // Preparing throws when a table is missing, so the schema must exist first. Inserts without a
    // column list depend on the table's column order and count.
    explicit Statements(sql::Db &db)
        : frame(db, "INSERT INTO frames (t, speed, tension, depth) VALUES (?,?,?,?)")
        , moveFrame(db, "UPDATE frames SET t = ? WHERE rowid = ?")
        , second(db, "INSERT OR REPLACE INTO seconds VALUES (?,?,?,?,?,?,?,?,?,?,?)")
        , moveSecond(db, "UPDATE seconds SET s = ?, n = ? WHERE s = ?")
        , link(db, "INSERT INTO links (t, state) VALUES (?,?)")
        , calibration(db, "INSERT INTO calibration VALUES (?,?,?,?,?)")
        , alarm(db, "INSERT INTO alarms VALUES (?,?,?,?,?,?)")
        , cast(db, "INSERT OR REPLACE INTO casts VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)")
        , castWire(db, "INSERT OR IGNORE INTO cast_wires VALUES (?,?,?,?)")
        , audit(db, kInsertAudit)
    {}
    sql::Stmt frame, moveFrame, second, moveSecond, link, calibration, alarm, cast, castWire, audit;
};

} // namespace kestrow
