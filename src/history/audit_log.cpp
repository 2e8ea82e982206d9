/*
 * Writes audit rows to the SQLite audit table, reads them back by time, by recency or by rowid,
 * and turns them into CSV. Writing goes through bindAuditRow, whose parameter order is that of
 * kInsertAudit; the read queries list their columns in the same order, with auditAfter putting
 * rowid in front. Nothing is kept between calls: the queries work on the caller's connection,
 * while appendAuditRow opens its own.
 */
#include "history/audit_log.h"

#include "history/history_schema.h"
#include "history/history_settings.h"

#include <QDateTime>

namespace kestrow {
namespace {

// The view borrows the array's memory, so the array must outlive it.
std::string_view utf8(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

std::vector<AuditRow> rowsOf(sql::Stmt &rows)
{
    std::vector<AuditRow> result;
    const auto text = [&rows](int column) {
        const auto t = rows.text(column);
        return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    };
    // Columns are read by position, so a query handed to this function must select t, user, role,
    // action, target, old_value, new_value in that order.
    while (rows.step())
        result.push_back({rows.integer(0), text(1), text(2), text(3), text(4), text(5), text(6)});
    return result;
}

std::string csvField(const QString &value)
{
    QString field = value;
    bool number = false;
    // The whole value is tested: -12.5 parses and keeps its dash, while -A1 does not and gets the
    // apostrophe. The dash alone has this exception, so +5 gets one although it is a number.
    value.toDouble(&number);
    // =, +, @ or a dash that is no number start a formula in a spreadsheet.
    if (!field.isEmpty() && (field[0] == QLatin1Char('=') || field[0] == QLatin1Char('+') ||
                             field[0] == QLatin1Char('@') || field[0] == QLatin1Char('\t') ||
                             (field[0] == QLatin1Char('-') && !number)))
        field.prepend(QLatin1Char('\''));
    if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
        field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r')) ||
        field.startsWith(QLatin1Char('\''))) {
        // Inner quotes are doubled before the outer pair goes on, or the enclosing quotes would be
        // doubled too: say "hi" becomes "say ""hi""".
        field.replace(QLatin1String("\""), QLatin1String("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field.toStdString();
}

} // namespace

sql::Stmt &bindAuditRow(sql::Stmt &insert, const AuditRow &row)
{
    const QByteArray user = row.user.toUtf8(), role = row.role.toUtf8(),
                     action = row.action.toUtf8(), target = row.target.toUtf8(),
                     old = row.oldValue.toUtf8(), value = row.newValue.toUtf8();
    // SQLite copies bound text (SQLITE_TRANSIENT), so the buffers may go after binding.
    return insert.bind(1, row.utcMs)
        .bind(2, utf8(user))
        .bind(3, utf8(role))
        .bind(4, utf8(action))
        .bind(5, utf8(target))
        .bind(6, utf8(old))
        .bind(7, utf8(value));
}

namespace history_query {

std::vector<AuditRow> audit(sql::Db &db, std::int64_t fromMs, std::int64_t toMs)
{
    sql::Stmt rows(db, "SELECT t, user, role, action, target, old_value, new_value FROM audit "
                       "WHERE t >= ? AND t < ? ORDER BY t, rowid");
    rows.bind(1, fromMs).bind(2, toMs);
    return rowsOf(rows);
}

std::vector<AuditRow> latestAudit(sql::Db &db, int limit)
{
    sql::Stmt rows(db, "SELECT t, user, role, action, target, old_value, new_value FROM audit "
                       "ORDER BY t DESC, rowid DESC LIMIT ?");
    rows.bind(1, limit);
    return rowsOf(rows);
}

std::vector<NumberedAuditRow> auditAfter(sql::Db &db, std::int64_t id, int limit)
{
    // rowid is the cursor: passing the last id received fetches the next batch without overlap,
    // even when several rows share one t.
    sql::Stmt rows(db, "SELECT rowid, t, user, role, action, target, old_value, new_value "
                       "FROM audit WHERE rowid > ? ORDER BY rowid LIMIT ?");
    rows.bind(1, id).bind(2, limit);
    std::vector<NumberedAuditRow> result;
    const auto text = [&rows](int column) {
        const auto t = rows.text(column);
        return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    };
    while (rows.step())
        result.push_back({rows.integer(0),
                          {rows.integer(1), text(2), text(3), text(4), text(5), text(6), text(7)}});
    return result;
}

} // namespace history_query

void appendAuditRow(const std::string &dbPath, const AuditRow &row)
{
    sql::Db db(dbPath, false);
    schema::refuseNewer(db);
    db.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
    const HistorySettings defaults;
    schema::migrate(db, defaults.surfaceThreshold, defaults.castSettleMs);
    sql::Transaction transaction(db);
    sql::Stmt insert(db, kInsertAudit);
    bindAuditRow(insert, row).run();
    transaction.commit();
}

std::string auditCsv(const std::vector<AuditRow> &rows)
{
    std::string out = "time_utc,user,role,action,target,old,new\n";
    for (const AuditRow &row : rows) {
        out += QDateTime::fromMSecsSinceEpoch(row.utcMs, Qt::UTC)
                   .toString(Qt::ISODateWithMs)
                   .toStdString();
        for (const QString *field :
             {&row.user, &row.role, &row.action, &row.target, &row.oldValue, &row.newValue}) {
            out += ',';
            out += csvField(*field);
        }
        out += '\n';
    }
    return out;
}

} // namespace kestrow
