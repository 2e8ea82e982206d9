/*
 * Wraps SQLite's C calls so that handles are released by destructors and failures are thrown as
 * Error, whose code tells a full disk, a damaged file and a passing trouble apart. A Stmt is
 * prepared on a Db, bound, then stepped or run, and reports its errors through that Db. A
 * Transaction rolls back unless commit() succeeded.
 */
#include "history/sqlite_db.h"

#include <sqlite3.h>

#include <utility>

namespace kestrow::sql {

bool Error::isFull() const
{
    // The low byte is the primary code: SQLITE_IOERR_WRITE is 778, and 778 & 0xff is 10,
    // SQLITE_IOERR. The I/O cases below need the full code to be told apart.
    const int primary = m_code & 0xff;
    // A write refused by the file size limit comes back as a write I/O error.
    return primary == SQLITE_FULL || m_code == SQLITE_IOERR_WRITE || m_code == SQLITE_IOERR_FSYNC ||
           m_code == SQLITE_IOERR_TRUNCATE || m_code == SQLITE_IOERR_SHMSIZE;
}

bool Error::isCorrupt() const
{
    const int primary = m_code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Overlaps isFull(): a write I/O error answers true to both, while SQLITE_FULL is not passing.
// Callers that ask both must mind the order.
bool Error::isPassing() const
{
    switch (m_code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_INTERRUPT:
    case SQLITE_PROTOCOL:
        return true;
    default:
        return false;
    }
}

Db::Db(const std::string &path, bool readOnly)
{
    // A reader opens read-write without creating: a read-only connection cannot set up the WAL
    // index when the writer is not running. query_only keeps it a reader.
    const int flags = readOnly ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // NOMUTEX leaves out SQLite's own lock on the connection, so two threads must not use it at
    // the same time.
    const int rc = sqlite3_open_v2(path.c_str(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails. The message belongs to it and is
        // copied before close().
        const std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        close();
        throw Error(rc, path + ": " + message);
    }
    // Without extended codes, isFull() could not recognise the I/O errors it lists.
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 5000);
    if (readOnly)
        exec("PRAGMA query_only = 1");
}

// A Stmt keeps a pointer to the Db object it was made with, so move a Db before preparing
// statements on it.
Db::Db(Db &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
{}

Db &Db::operator=(Db &&other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

Db::~Db()
{
    close();
}

void Db::close()
{
    // With close_v2, a connection that still has statements lives on until the last is finalized.
    if (m_db)
        sqlite3_close_v2(std::exchange(m_db, nullptr));
}

std::int64_t Db::lastRowid() const
{
    return sqlite3_last_insert_rowid(m_db);
}

// The text is that of the connection's latest error, so call this before another call replaces it.
void Db::fail(int code) const
{
    throw Error(code, m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code));
}

void Db::exec(std::string_view sql)
{
    const int rc = sqlite3_exec(m_db, std::string(sql).c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

// Gives 0 for no row and for NULL alike.
std::int64_t Db::queryInt(std::string_view sql)
{
    Stmt stmt(*this, sql);
    return stmt.step() ? stmt.integer(0) : 0;
}

std::string Db::queryText(std::string_view sql)
{
    Stmt stmt(*this, sql);
    return stmt.step() ? std::string(stmt.text(0)) : std::string();
}

Stmt::Stmt(Db &db, std::string_view sql)
    : m_db(&db)
{
    const int rc = sqlite3_prepare_v3(db.handle(), sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        db.fail(rc);
}

Stmt::Stmt(Stmt &&other) noexcept
    : m_db(other.m_db)
    , m_stmt(std::exchange(other.m_stmt, nullptr))
{}

Stmt &Stmt::operator=(Stmt &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

Stmt::~Stmt()
{
    sqlite3_finalize(m_stmt);
}

// Indexes start at 1. A statement that has been stepped must be reset before it is bound again.
Stmt &Stmt::bind(int index, std::int64_t value)
{
    if (const int rc = sqlite3_bind_int64(m_stmt, index, value); rc != SQLITE_OK)
        m_db->fail(rc);
    return *this;
}

Stmt &Stmt::bind(int index, double value)
{
    if (const int rc = sqlite3_bind_double(m_stmt, index, value); rc != SQLITE_OK)
        m_db->fail(rc);
    return *this;
}

Stmt &Stmt::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go right after the
    // call.
    const int rc = sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        m_db->fail(rc);
    return *this;
}

Stmt &Stmt::bindNull(int index)
{
    if (const int rc = sqlite3_bind_null(m_stmt, index); rc != SQLITE_OK)
        m_db->fail(rc);
    return *this;
}

int Stmt::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt);
}

bool Stmt::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Leaves the statement ready for another try; the reset keeps the error that fail() then
    // reads.
    sqlite3_reset(m_stmt);
    m_db->fail(rc);
}

void Stmt::run()
{
    while (step()) {
    }
    reset();
}

void Stmt::reset()
{
    sqlite3_reset(m_stmt);
    // sqlite3_reset alone would keep the old values; cleared parameters read as NULL.
    sqlite3_clear_bindings(m_stmt);
}

std::int64_t Stmt::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}
double Stmt::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}
bool Stmt::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::string_view Stmt::text(int column) const
{
    // The text must be fetched before its length, since the conversion to UTF-8 can change the
    // size. The view lasts until the next step or reset.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return data ? std::string_view(data,
                                   static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
                : std::string_view();
}

Transaction::Transaction(Db &db)
    : m_db(db)
{
    // Takes the write lock at once, so waiting for another writer happens here and not midway
    // through the rows.
    m_db.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    // The result is ignored: this may run while an exception unwinds, and SQLite may already have
    // rolled back by itself.
    if (!m_done)
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    m_db.exec("COMMIT");
    // Set after COMMIT succeeds, so a failed commit is still rolled back.
    m_done = true;
}

} // namespace kestrow::sql
