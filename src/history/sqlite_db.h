#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kestrow::sql {

/// A failed SQLite call: its result code and message.
class Error : public std::runtime_error {
public:
    Error(int code, const std::string &what)
        : std::runtime_error(what)
        , m_code(code)
    {}
    int code() const { return m_code; }
    /// The disk (or the file size limit) is full: recording stops and retries later.
    bool isFull() const;
    /// The file is not a database or is damaged: it is moved aside.
    bool isCorrupt() const;
    /// A fault of the moment (a lock held by another connection, an I/O error, no memory, no
    /// access): says nothing of the file, which must never be moved aside for it.
    bool isPassing() const;

private:
    int m_code;
};

/// One connection, owned by the thread that opened it.
class Db {
public:
    Db() = default;
    /// readOnly: the file must exist and the connection only reads.
    Db(const std::string &path, bool readOnly);
    Db(Db &&other) noexcept;
    Db &operator=(Db &&other) noexcept;
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;
    ~Db();

    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }
    void close();

    /// Runs one or more statements without results.
    void exec(std::string_view sql);
    /// The first column of the first row as an integer (0 when there is no row).
    std::int64_t queryInt(std::string_view sql);
    /// The first column of the first row as text ("" when there is no row).
    std::string queryText(std::string_view sql);
    std::int64_t lastRowid() const;
    [[noreturn]] void fail(int code) const;

private:
    sqlite3 *m_db = nullptr;
};

/// A prepared statement; reset before each reuse.
class Stmt {
public:
    Stmt() = default;
    Stmt(Db &db, std::string_view sql);
    Stmt(Stmt &&other) noexcept;
    Stmt &operator=(Stmt &&other) noexcept;
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    ~Stmt();

    Stmt &bind(int index, std::int64_t value);
    Stmt &bind(int index, int value) { return bind(index, std::int64_t{value}); }
    Stmt &bind(int index, double value);
    Stmt &bind(int index, std::string_view text);
    Stmt &bindNull(int index);
    int parameterCount() const;
    /// True when a row is ready; false when done.
    bool step();
    /// Runs to completion, then resets.
    void run();
    void reset();

    std::int64_t integer(int column) const;
    double real(int column) const;
    bool isNull(int column) const;
    std::string_view text(int column) const;

private:
    Db *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

/// BEGIN IMMEDIATE now, ROLLBACK unless committed.
class Transaction {
public:
    explicit Transaction(Db &db);
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    ~Transaction();
    void commit();

private:
    Db &m_db;
    bool m_done = false;
};

} // namespace kestrow::sql
