#pragma once

#include "core/worker_thread.h"
#include "history/history_records.h"
#include "history/history_settings.h"
#include "history/sqlite_db.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrow {

/// The queries behind the history's read-backs, on a connection of their own. Pure reads: a
/// reader sees the last commit of the writer, whether the writer is this process or another.
namespace history_query {

std::vector<CastSummary> casts(sql::Db &db);
std::optional<CastSummary> cast(sql::Db &db, int number);
/// The series over [fromMs, toMs] reduced to at most width columns by min/max: from the frames
/// when a column spans less than a second, else from the per-second aggregates (also when the
/// frames have been pruned).
std::vector<SeriesColumn> series(sql::Db &db, std::int64_t fromMs, std::int64_t toMs, int width);
std::vector<AlarmEvent> alarms(sql::Db &db, std::int64_t fromMs, std::int64_t toMs);
std::vector<CalibrationChange> calibration(sql::Db &db, std::int64_t fromMs, std::int64_t toMs);
/// Opens the database read-only (the file must exist).
sql::Db openReadOnly(const std::string &path);

} // namespace history_query

/// One thread that runs read jobs in order, each with the read-only connection (opened on first
/// use and again after a failure, so that a database moved aside is followed).
class HistoryReader {
public:
    using Job = std::function<void(sql::Db &db)>;
    /// Runs when the database cannot be opened for a job.
    using OnOpenError = std::function<void(const QString &error)>;

    explicit HistoryReader(std::string path);
    HistoryReader(const HistoryReader &) = delete;
    HistoryReader &operator=(const HistoryReader &) = delete;
    ~HistoryReader();

    /// Queues a job; a failure to open the database reaches onOpenError instead, with
    /// noWireLogYet() when the file does not exist (yet: the writer makes it at its start).
    void run(Job job, OnOpenError onOpenError);
    static QString noWireLogYet();
    /// Drops queued jobs, finishes the running one and joins.
    void stop();

private:
    using Jobs = std::deque<std::pair<Job, OnOpenError>>;
    void runJobs(Jobs &jobs, bool stopping);

    std::string m_path;
    sql::Db m_db; // reader thread only
    WorkerThread<Jobs> m_worker;
};

} // namespace kestrow
