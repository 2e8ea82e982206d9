#pragma once

#include "history/history_records.h"
#include "history/sqlite_db.h"

namespace kestrow {

class CastDetector;

namespace schema {

/// The version this program writes (PRAGMA user_version).
inline constexpr int kVersion = 4;

/// Brings a database of any earlier version (0: empty) up to kVersion, one step at a time,
/// each step in its own transaction. Throws sql::Error; a database newer than this program is
/// refused rather than written.
void migrate(sql::Db &db, double surfaceThreshold, std::int64_t castSettleMs);

/// Throws when the database was written by a newer program.
void refuseNewer(sql::Db &db);

/// The first version's tables alone, for the migration tests.
void createVersion1(sql::Db &db);

/// A cast from a row of the casts table read whole ("SELECT * FROM casts"), in its column order.
CastSummary castFromRow(const sql::Stmt &row);

/// The casts with their wire and alarm count: every column of casts, then wire, abl, swl and
/// the alarms raised during the cast. where: a condition on casts (or empty).
std::string castsWithWireQuery(const std::string &where);
/// A cast from a row of castsWithWireQuery.
CastSummary castWithWireFromRow(const sql::Stmt &row);

} // namespace schema
} // namespace kestrow
