#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QString>

#include "core/worker_thread.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kestrow {

/// Raised by a read whose key holds a value of another type than the one asked for.
class PreferencesTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The per-user key-value store of doubles, booleans and texts, kept in one JSON file. Reads answer
/// from memory; writes update memory at once and reach the file asynchronously: the writes of
/// one event-loop turn are coalesced into one atomic file replacement, made on a writer thread.
/// All members are called on the event loop's thread.
class PreferencesStore : public std::enable_shared_from_this<PreferencesStore> {
public:
    /// The file that open() uses; set by registerPreferencesBackend, or by tests.
    static void setBackendPath(const QString &filePath);
    /// A backend without a file: open() fails with this reason.
    static void setBackendFailure(const QString &reason);
    static QString backendPath();

    using Opened = std::function<void(std::shared_ptr<PreferencesStore> store, QString error)>;
    /// Opens the store at the backend path, reading the file off the event loop. done runs on a
    /// later turn of the event loop with the store, or with no store and the reason. A file that
    /// cannot be read or parsed yields no store, so nothing can overwrite it. The caller keeps
    /// the returned store until done runs; dropping it abandons the open, and done never runs.
    [[nodiscard]] static std::shared_ptr<PreferencesStore> open(Opened done);

    PreferencesStore(const PreferencesStore &) = delete;
    PreferencesStore &operator=(const PreferencesStore &) = delete;
    /// Finishes the pending writes before returning.
    ~PreferencesStore();

    /// The double under key, or nothing when there is none. An integer that a double holds
    /// exactly is that double. Throws PreferencesTypeError when the key holds anything else (a
    /// larger integer, a text, a boolean).
    std::optional<double> getDouble(const QString &key) const;
    /// Whether the key holds a value of any type.
    bool contains(const QString &key) const { return m_values.contains(key.toStdString()); }
    /// The boolean under key, or nothing when there is none; throws PreferencesTypeError likewise.
    std::optional<bool> getBool(const QString &key) const;
    /// The text under key, or nothing when there is none; throws PreferencesTypeError likewise.
    std::optional<QString> getString(const QString &key) const;

    /// Updates the value in memory now and persists it asynchronously. The completion may be
    /// ignored; a failed write is also reported on the console as an unhandled error.
    QFuture<void> setDouble(const QString &key, double value);
    QFuture<void> setBool(const QString &key, bool value);
    QFuture<void> setString(const QString &key, const QString &value);

    /// Hands the writes made so far to the writer now rather than at the next turn of the event
    /// loop; this is the part of a save that the event loop runs.
    void dispatchPending();

    QString filePath() const { return m_path; }
    /// How many file writes have finished, successfully or not.
    int finishedWrites() const { return m_finishedWrites; }

private:
    explicit PreferencesStore(QString path);
    QFuture<void> set(const QString &key, nlohmann::ordered_json value);
    void finishOpen(const QString &error, nlohmann::ordered_json entries);
    void startNextWrite();
    void finishWrite(const QString &error);
    /// Queues a file job behind the ones the writer holds; jobs run in order.
    void toWriter(std::function<void()> job);

    QString m_path;
    nlohmann::ordered_json m_values = nlohmann::ordered_json::object();
    using Jobs = std::deque<std::function<void()>>;
    WorkerThread<Jobs> m_writer;
    Opened m_opened;

    // Writes not yet handed on, the newest snapshot waiting for the writer, and the one it writes.
    std::optional<QPromise<void>> m_batch;
    bool m_flushScheduled = false;
    std::shared_ptr<const nlohmann::ordered_json> m_pendingSnapshot;
    std::vector<QPromise<void>> m_pendingPromises;
    bool m_writeInFlight = false;
    std::vector<QPromise<void>> m_inFlightPromises;
    int m_finishedWrites = 0;
};

/// Watches a write on the event loop: done runs once it has ended, with whether it failed (the
/// store has already written the console line). Dropping the watcher drops the call.
std::unique_ptr<QFutureWatcher<void>> watchWrite(const QFuture<void> &written,
                                                 std::function<void(bool failed)> done);

} // namespace kestrow
