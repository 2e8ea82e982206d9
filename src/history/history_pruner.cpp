/*
 * Deletes old history in chunks of rows, inside one transaction per step, until a time limit
 * passes. step first runs the age-based statements table by table, then, if time is left, trims by
 * size while usedBytes exceeds the cap. The statements are prepared once in the constructor and
 * run through deleteChunk. The database and the settings are held by reference, so both must
 * outlive the object.
 */
#include "history/history_pruner.h"

#include <chrono>

namespace kestrow {

namespace {
// Has to equal the LIMIT in the statements below: step takes exactly this count as a sign that
// rows may remain, so a smaller LIMIT would end a table's loop after one chunk.
constexpr int kChunkRows = 500;
}

// Bounds are in milliseconds, while the seconds table is keyed in whole seconds, hence ?1 / 1000.
// A cast without an end_t is kept whatever its age.
HistoryPruner::HistoryPruner(sql::Db &db, const HistorySettings &settings)
    : m_db(db)
    , m_settings(settings)
    , m_oldFrames(db, "DELETE FROM frames WHERE rowid IN "
                      "(SELECT rowid FROM frames WHERE t < ?1 ORDER BY t LIMIT 500)")
    , m_oldSeconds(db, "DELETE FROM seconds WHERE s IN "
                       "(SELECT s FROM seconds WHERE s < ?1 / 1000 ORDER BY s LIMIT 500)")
    , m_oldLinks(db, "DELETE FROM links WHERE rowid IN "
                     "(SELECT rowid FROM links WHERE t < ?1 ORDER BY t LIMIT 500)")
    , m_oldCalibration(db, "DELETE FROM calibration WHERE rowid IN "
                           "(SELECT rowid FROM calibration WHERE t < ?1 ORDER BY t LIMIT 500)")
    , m_oldAlarms(db, "DELETE FROM alarms WHERE rowid IN "
                      "(SELECT rowid FROM alarms WHERE t < ?1 ORDER BY t LIMIT 500)")
    , m_oldCasts(db, "DELETE FROM casts WHERE number IN (SELECT number FROM casts WHERE end_t "
                     "IS NOT NULL AND end_t < ?1 ORDER BY number LIMIT 500)")
    , m_oldestFrames(db, "DELETE FROM frames WHERE rowid IN "
                         "(SELECT rowid FROM frames ORDER BY t LIMIT 500)")
    , m_oldestSeconds(db, "DELETE FROM seconds WHERE s IN "
                          "(SELECT s FROM seconds ORDER BY s LIMIT 500)")
{}

std::int64_t HistoryPruner::usedBytes()
{
    // Deleting moves pages to the free list, so this figure falls even though the file keeps its
    // size.
    const auto pages = m_db.queryInt("PRAGMA page_count");
    const auto free = m_db.queryInt("PRAGMA freelist_count");
    return (pages - free) * m_db.queryInt("PRAGMA page_size");
}

std::int64_t HistoryPruner::deleteChunk(sql::Stmt &stmt, std::int64_t bound)
{
    if (stmt.parameterCount() > 0)
        stmt.bind(1, bound);
    stmt.run();
    // changes() counts the rows of the latest DELETE on this connection, so it must be read before
    // another one runs.
    const auto deleted = m_db.queryInt("SELECT changes()");
    return deleted;
}

bool HistoryPruner::step(std::int64_t nowMs)
{
    using Clock = std::chrono::steady_clock;
    // Deletes stop at half the budget: the commit that follows needs its share.
    const auto deadline = Clock::now() + std::chrono::microseconds(m_settings.pruneBudgetMs * 500);
    sql::Transaction transaction(m_db);
    const std::int64_t fullRateBound = nowMs - m_settings.fullRateMs;
    const std::int64_t aggregateBound = nowMs - m_settings.aggregateMs;
    struct Job {
        sql::Stmt *stmt;
        std::int64_t bound;
    };
    const Job jobs[] = {{&m_oldFrames, fullRateBound},  {&m_oldSeconds, aggregateBound},
                        {&m_oldLinks, aggregateBound},  {&m_oldCalibration, aggregateBound},
                        {&m_oldAlarms, aggregateBound}, {&m_oldCasts, aggregateBound}};
    bool more = false;
    for (const Job &job : jobs) {
        // 1200 due rows take chunks of 500, 500 and 200; the short one ends the loop.
        while (deleteChunk(*job.stmt, job.bound) == kChunkRows) { // a full chunk: maybe more
            if (Clock::now() >= deadline) {
                more = true;
                break;
            }
        }
        if (more || Clock::now() >= deadline) {
            more = true;
            break;
        }
    }
    // Over the cap: the oldest full-rate frames go first, then the oldest aggregates.
    while (!more && usedBytes() > m_settings.capBytes) {
        const bool framesLeft = m_db.queryInt("SELECT EXISTS (SELECT 1 FROM frames)") != 0;
        // Nothing deleted means frames and seconds are both empty and the space is held elsewhere;
        // without this exit the loop would spin until the deadline and ask for another step in
        // vain.
        if (deleteChunk(framesLeft ? m_oldestFrames : m_oldestSeconds, 0) == 0)
            break;
        more = Clock::now() >= deadline;
    }
    transaction.commit();
    return more;
}

} // namespace kestrow
