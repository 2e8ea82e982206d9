#pragma once

#include "access/audit_row.h"
#include "history/sqlite_db.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrow {

/// The statement that adds one audit row, its values bound by bindAuditRow.
inline constexpr const char *kInsertAudit =
    "INSERT INTO audit (t, user, role, action, target, old_value, new_value) VALUES "
    "(?,?,?,?,?,?,?)";
sql::Stmt &bindAuditRow(sql::Stmt &insert, const AuditRow &row);

/// An audit row with its place in the wire log (the table's rowid), which only grows.
struct NumberedAuditRow {
    std::int64_t id = 0;
    AuditRow row;
    bool operator==(const NumberedAuditRow &) const = default;
};

namespace history_query {
/// The audit rows in [fromMs, toMs): oldest first, or the newest `limit` of them newest first.
std::vector<AuditRow> audit(sql::Db &db, std::int64_t fromMs, std::int64_t toMs);
std::vector<AuditRow> latestAudit(sql::Db &db, int limit);
/// The audit rows after id, in the order they were written, at most limit of them.
std::vector<NumberedAuditRow> auditAfter(sql::Db &db, std::int64_t id, int limit);
} // namespace history_query

/// Adds one row to the wire log at dbPath from another process (the terminal's user
/// commands), while the display may be writing: its own short transaction, the schema brought
/// up to date first. Throws sql::Error.
void appendAuditRow(const std::string &dbPath, const AuditRow &row);

/// The rows as CSV with the header time_utc,user,role,action,target,old,new; time in ISO 8601
/// UTC with milliseconds. A field a spreadsheet would take for a formula is quoted with a
/// leading apostrophe.
std::string auditCsv(const std::vector<AuditRow> &rows);

} // namespace kestrow
