/*
 * Gathers the history's records into batches and commits them to the SQLite database on one worker
 * thread. The push methods only add to the pending batch; the worker passes each batch to work(),
 * which writes it, posts the flush callbacks and lets the pruner take a step. Answers and console
 * lines leave through m_callbacks.post. After a failure recording counts as stopped until a write
 * succeeds: casts, their wires and audit rows wait in the m_unwritten members, and database work
 * is tried again once the retry interval has passed.
 */
#include "history/history_writer.h"

#include "core/console.h"
#include "history/history_schema.h"
#include "history/history_writer_statements.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>

namespace kestrow {

std::string HistoryWriter::databasePath(const HistorySettings &settings)
{
    return QDir(settings.folder).filePath(QStringLiteral("history.sqlite3")).toStdString();
}

HistoryWriter::HistoryWriter(HistorySettings settings, Callbacks callbacks)
    : m_settings(std::move(settings))
    , m_callbacks(std::move(callbacks))
    , m_worker("history writer", std::chrono::milliseconds(m_settings.commitIntervalMs),
               {.ready =
                    [](const Batch &in) {
                        // A full batch or a waiting flush makes the batch due before the commit
                        // interval is over.
                        return in.frames.size() >= kBatchFrames || !in.flushed.empty();
                    },
                .work = [this](Batch &batch, bool stopping) { work(batch, stopping); },
                .begin = [this] { open(); },
                .end = [this] { close(); },
                // The next batch starts with room for what the last one held.
                .fresh =
                    [](const Batch &taken) {
                        Batch next;
                        // The capacity is used, not the size, so a quiet batch does not shrink the
                        // next one. The upper bound keeps a batch that grew past kBatchFrames from
                        // passing its large buffer on.
                        next.frames.reserve(std::min(taken.frames.capacity(), kBatchFrames));
                        return next;
                    }})
{
    // The fresh callback sees only batches that follow another, so the first one gets its room
    // here.
    m_worker.fill([](Batch &in) {
        in.frames.reserve(kBatchFrames);
        return false;
    });
    // Started in the constructor's body, when all members exist, because open() on the worker uses
    // the database, the settings and the callbacks.
    m_worker.start();
}

HistoryWriter::~HistoryWriter()
{
    // The worker's callbacks hold this, so it has to stop before the members are destroyed.
    stop();
}

void HistoryWriter::pushLink(std::int64_t utcMs, const QString &state)
{
    std::string text = state.toStdString();
    m_worker.fill([&](Batch &in) {
        in.links.emplace_back(utcMs, std::move(text));
        return false;
    });
}

void HistoryWriter::pushCalibration(const CalibrationChange &change)
{
    m_worker.fill([&](Batch &in) {
        in.calibration.push_back(change);
        return false;
    });
}

void HistoryWriter::pushAudit(const AuditRow &row)
{
    m_worker.fill([&](Batch &in) {
        in.audit.push_back(row);
        return false;
    });
}

void HistoryWriter::pushAlarm(const AlarmEvent &event)
{
    m_worker.fill([&](Batch &in) {
        in.alarms.push_back(event);
        return false;
    });
}

void HistoryWriter::pushCastWire(const CastWire &wire)
{
    m_worker.fill([&](Batch &in) {
        in.castWires.push_back(wire);
        return false;
    });
}

void HistoryWriter::pushCast(const CastDetectorState &state, const CastSummary *ended)
{
    m_worker.fill([&](Batch &in) {
        takeCast(in, state, ended);
        return false;
    });
}

void HistoryWriter::renumberCast(int from, int to, const CastDetectorState &state)
{
    m_worker.fill([&](Batch &in) {
        // The number change and the state under the new number go in with one fill, so no batch
        // can carry one without the other.
        in.renumbered.emplace_back(from, to);
        takeCast(in, state, nullptr);
        return true;
    });
}

void HistoryWriter::flush(std::function<void()> done)
{
    m_worker.fill([&](Batch &in) {
        // The callback travels with the batch and is posted after write(), so the records pushed
        // before it have had their turn.
        in.flushed.push_back(std::move(done));
        return true;
    });
}

void HistoryWriter::stop()
{
    m_worker.stop();
}

void HistoryWriter::console(const QString &line)
{
    m_callbacks.post([line] { console::writeLine(line); });
}

void HistoryWriter::setStopped(RecordingFault fault)
{
    // Only a change is posted, which lets write() report None after each good batch without
    // flooding the event loop.
    if (m_fault == fault)
        return;
    m_stopped = fault != RecordingFault::None;
    m_fault = fault;
    // The callback is copied into the posted call, which therefore does not need the writer when
    // it runs.
    m_callbacks.post([onStatus = m_callbacks.onStatus, fault] { onStatus(fault); });
}

void HistoryWriter::work(Batch &batch, bool stopping)
{
    if (batch.droppedFrames > 0)
        console(
            QStringLiteral("History: writer behind, %1 frames dropped").arg(batch.droppedFrames));
    write(batch);
    for (auto &done : batch.flushed)
        m_callbacks.post(std::move(done));
    // The last batch leaves before the pruning, so stopping does not wait for it.
    if (stopping) {
        writeLastSecond();
        return;
    }
    const std::int64_t now = m_settings.clock();
    // The database can be open while recording is stopped, after a failed write, so both are
    // checked.
    if (m_db.isOpen() && !m_stopped && m_pruner && now >= m_nextPruneMs) {
        try {
            // A step that leaves work behind runs again after the next commit.
            m_nextPruneMs = m_pruner->step(now) ? now : now + 1000;
        } catch (const sql::Error &error) {
            // A failed pruning step stops recording just as a failed write does.
            failed(error);
        }
    }
}

void HistoryWriter::close()
{
    // The statements and the pruner were built on this database, so they go before it closes.
    m_stmts.reset();
    m_pruner.reset();
    m_db.close();
}

void HistoryWriter::open()
{
    const std::string path = databasePath(m_settings);
    try {
        // A missing folder setting takes the same way as a failed open: recording stops and is
        // tried again later.
        if (m_settings.folder.isEmpty())
            throw sql::Error(0, "no data folder");
        QDir().mkpath(m_settings.folder);
        openOrMoveAside(path);
        restoreCasts();
    } catch (const sql::Error &error) {
        if (!m_stopped) // once, not at every retry
            console(QStringLiteral("History: cannot open %1: %2; recording stopped")
                        .arg(QString::fromStdString(path), QString::fromUtf8(error.what())));
        m_stmts.reset();
        m_pruner.reset();
        m_db.close();
        m_retryAtMs = m_settings.clock() + m_settings.retryIntervalMs;
        setStopped(error.isFull() ? RecordingFault::DiskFull : RecordingFault::NoFolder);
        // The service holds frames back until a restored cast arrives, so a failed open has to
        // answer too, with an empty state.
        m_callbacks.post([onRestored = m_callbacks.onRestored] { onRestored({}); });
    }
}

void HistoryWriter::openOrMoveAside(const std::string &path)
{
    // Run once on the file as found and, if that was moved aside, once more on a new one; a second
    // failure goes to open().
    auto attempt = [&] {
        m_db = sql::Db(path, false);
        // Checked before anything is changed, so that a file moved aside is as it was found.
        const std::string check = m_db.queryText("PRAGMA integrity_check(1)");
        // Thrown as corruption so that the handler below treats it like any other unusable file.
        if (check != "ok")
            throw sql::Error(11 /* SQLITE_CORRUPT */, "integrity check: " + check);
        schema::refuseNewer(m_db);
        m_db.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                  "PRAGMA journal_size_limit = 67108864;");
        schema::migrate(m_db, m_settings.surfaceThreshold, m_settings.castSettleMs);
        // Prepared after the migration, because the statements need the tables it brings up to
        // date.
        m_stmts = std::make_unique<Statements>(m_db);
        m_pruner = std::make_unique<HistoryPruner>(m_db, m_settings);
    };
    try {
        attempt();
    } catch (const sql::Error &error) {
        // A full disk or a lock held elsewhere says nothing of the file: recording stops and the
        // open is tried again later, with the wire log where it is.
        if (error.isFull() || error.isPassing())
            throw;
        m_stmts.reset();
        m_pruner.reset();
        m_db.close();
        // Never deleted: the unusable file and its journal keep a time-stamped name.
        const QString from = QString::fromStdString(path);
        // UTC, for a name such as history.sqlite3.broken-20240302T140509Z.
        const QString stamp = QDateTime::fromMSecsSinceEpoch(m_settings.clock(), Qt::UTC)
                                  .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        const QString to = from + QStringLiteral(".broken-") + stamp;
        // If the rename fails, a second attempt would meet the same file, so the error goes to
        // open() instead.
        if (QFile::exists(from) && !QFile::rename(from, to))
            throw;
        // The journal may hold commits that are not yet in the main file, and SQLite looks for it
        // under the database's name plus "-wal". Left behind, it would lie beside the new
        // database.
        for (const char *suffix : {"-wal", "-shm"})
            if (QFile::exists(from + QLatin1String(suffix)))
                QFile::rename(from + QLatin1String(suffix), to + QLatin1String(suffix));
        console(QStringLiteral("History: %1 could not be used (%2); moved aside to %3, a new "
                               "database started")
                    .arg(from, QString::fromUtf8(error.what()), to));
        attempt();
    }
}

void HistoryWriter::restoreCasts()
{
    CastDetectorState state;
    // An empty table gives 0 and so cast 1; a highest number of 41 gives 42. A running cast counts
    // as well.
    state.nextNumber =
        static_cast<int>(m_db.queryInt("SELECT ifnull(max(number), 0) FROM casts")) + 1;
    // A cast without an end is the one that was running; the newest wins if there are several.
    sql::Stmt open(m_db, "SELECT * FROM casts WHERE end_t IS NULL ORDER BY number DESC LIMIT 1");
    if (open.step()) {
        const CastSummary c = schema::castFromRow(open);
        // Columns 11 and 12 are read by position from SELECT *, so the column order of casts
        // matters here. A null leaves the field unset.
        if (!open.isNull(11))
            state.surfaceSinceMs = open.integer(11);
        if (!open.isNull(12))
            state.lastDepth = open.real(12);
        state.open = c;
    }
    m_callbacks.post([onRestored = m_callbacks.onRestored, state] { onRestored(state); });
}

void HistoryWriter::write(Batch &batch)
{
    // Casts are few and must not be lost to a failed write: they wait for the next good one.
    m_unwrittenCasts.insert(m_unwrittenCasts.end(), batch.endedCasts.begin(),
                            batch.endedCasts.end());
    // Only the newest state matters, so it replaces a waiting one; a batch without a state leaves
    // that in place.
    if (batch.castState)
        m_unwrittenState = batch.castState;
    m_unwrittenCastWires.insert(m_unwrittenCastWires.end(), batch.castWires.begin(),
                                batch.castWires.end());
    // So are the audit rows: who changed what is kept until a write succeeds (within a bound).
    for (AuditRow &row : batch.audit)
        if (m_unwrittenAudit.size() < kMaxWaitingAudit)
            m_unwrittenAudit.push_back(std::move(row));
    // The rows have been moved out. Once kMaxWaitingAudit of them wait, later ones are dropped
    // here.
    batch.audit.clear();
    if (m_stopped) {
        if (m_settings.clock() < m_retryAtMs)
            return; // dropped: recording is stopped and the screen says so
        // After a failed write the database may still be open, and the batch is simply tried
        // again; after a failed open it has to be opened first, and open() sets the next retry
        // time itself.
        if (!m_db.isOpen()) {
            open();
            if (!m_db.isOpen())
                return;
        }
    }
    // writeBatch changes the run as it goes, so a copy is kept to match a rolled-back transaction.
    const RunState before = m_run;
    try {
        writeBatch(batch);
        // Reached only when the batch was written; an exception leaves everything waiting for the
        // next try.
        m_unwrittenCasts.clear();
        m_unwrittenState.reset();
        m_unwrittenCastWires.clear();
        m_unwrittenAudit.clear();
        // Has to come before setStopped, which clears m_stopped.
        if (m_stopped)
            console(QStringLiteral("History: recording resumed"));
        setStopped(RecordingFault::None);
    } catch (const sql::Error &error) {
        m_run = before; // the transaction was rolled back
        failed(error);
    } catch (const std::exception &error) { // out of memory: the same as a failed write
        m_run = before;
        failed(sql::Error(0, error.what()));
    }
}

void HistoryWriter::failed(const sql::Error &error)
{
    m_retryAtMs = m_settings.clock() + m_settings.retryIntervalMs;
    // m_stopped still tells how things stood before this error, so a lasting failure is written to
    // the console once.
    if (!m_stopped)
        console(QStringLiteral("History: recording stopped%1: %2; retrying every %3 s")
                    .arg(error.isFull() ? QStringLiteral(" (disk full)") : QString(),
                         QString::fromUtf8(error.what()))
                    .arg(m_settings.retryIntervalMs / 1000.0));
    // Written frames end; the next good write starts a new run.
    m_run.last.reset();
    m_run.holding = false;
    m_run.endRowid.reset();
    m_run.lastSecond.reset();
    m_run.holdingSecond = false;
    m_run.endSecond.reset();
    setStopped(error.isFull() ? RecordingFault::DiskFull : RecordingFault::WriteFailed);
}

} // namespace kestrow
