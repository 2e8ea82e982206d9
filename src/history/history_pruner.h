#pragma once

#include "history/history_settings.h"
#include "history/sqlite_db.h"

#include <cstdint>

namespace kestrow {

/// Retention in small steps: full-rate frames older than the full-rate window, aggregates and
/// trails older than the aggregate window, and, while the live data exceed the size cap, the
/// oldest frames (then the oldest aggregates). One step holds the database for at most the
/// budget; the writer runs steps between its commits.
class HistoryPruner {
public:
    HistoryPruner(sql::Db &db, const HistorySettings &settings);

    /// Deletes what one budget allows; returns true when more is due (run another step soon).
    bool step(std::int64_t nowMs);

    /// Bytes in use: pages that hold data (free pages are reused before the file grows).
    std::int64_t usedBytes();

private:
    std::int64_t deleteChunk(sql::Stmt &stmt, std::int64_t bound);

    sql::Db &m_db;
    const HistorySettings &m_settings;
    sql::Stmt m_oldFrames;
    sql::Stmt m_oldSeconds;
    sql::Stmt m_oldLinks;
    sql::Stmt m_oldCalibration;
    sql::Stmt m_oldAlarms;
    sql::Stmt m_oldCasts;
    sql::Stmt m_oldestFrames;
    sql::Stmt m_oldestSeconds;
};

} // namespace kestrow
