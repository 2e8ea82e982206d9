#include "history/history_writer.h"

#include "history/history_schema.h"
#include "services/console.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>

namespace kestrow {

struct HistoryWriter::Statements {
    explicit Statements(sql::Db &db)
        : frame(db, "INSERT INTO frames (t, speed, tension, depth) VALUES (?,?,?,?)")
        , moveFrame(db, "UPDATE frames SET t = ? WHERE rowid = ?")
        , second(db, "INSERT OR REPLACE INTO seconds VALUES (?,?,?,?,?,?,?,?,?,?,?)")
        , moveSecond(db, "UPDATE seconds SET s = ?, n = ? WHERE s = ?")
        , link(db, "INSERT INTO links (t, state) VALUES (?,?)")
        , calibration(db, "INSERT INTO calibration VALUES (?,?,?,?,?)")
        , alarm(db, "INSERT INTO alarms VALUES (?,?,?,?,?,?)")
        , cast(db, "INSERT OR REPLACE INTO casts VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)")
    {}
    sql::Stmt frame, moveFrame, second, moveSecond, link, calibration, alarm, cast;
};

std::string HistoryWriter::databasePath(const HistorySettings &settings)
{
    return QDir(settings.folder).filePath(QStringLiteral("history.sqlite3")).toStdString();
}

HistoryWriter::HistoryWriter(HistorySettings settings, Callbacks callbacks)
    : m_settings(std::move(settings))
    , m_callbacks(std::move(callbacks))
{
    m_in.frames.reserve(kBatchFrames);
    m_thread = std::thread([this] { run(); });
}

HistoryWriter::~HistoryWriter()
{
    stop();
}

void HistoryWriter::pushLink(std::int64_t utcMs, const QString &state)
{
    std::lock_guard lock(m_mutex);
    m_in.links.emplace_back(utcMs, state.toStdString());
}

void HistoryWriter::pushCalibration(const CalibrationChange &change)
{
    std::lock_guard lock(m_mutex);
    m_in.calibration.push_back(change);
}

void HistoryWriter::pushAlarm(const AlarmEvent &event)
{
    std::lock_guard lock(m_mutex);
    m_in.alarms.push_back(event);
}

void HistoryWriter::pushCast(const CastDetectorState &state, const CastSummary *ended)
{
    std::lock_guard lock(m_mutex);
    if (ended)
        m_in.endedCasts.push_back(*ended);
    m_in.castState = state;
}

void HistoryWriter::flush(std::function<void()> done)
{
    {
        std::lock_guard lock(m_mutex);
        m_in.flushed.push_back(std::move(done));
    }
    m_wake.notify_one();
}

void HistoryWriter::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void HistoryWriter::console(const QString &line)
{
    m_callbacks.post([line] { console::writeLine(line); });
}

void HistoryWriter::setStopped(bool stopped)
{
    if (m_stopped == stopped)
        return;
    m_stopped = stopped;
    m_callbacks.post([onStatus = m_callbacks.onStatus, stopped] { onStatus(stopped); });
}

void HistoryWriter::run()
{
    open();
    const auto interval = std::chrono::milliseconds(m_settings.commitIntervalMs);
    for (;;) {
        Batch batch;
        bool stopping = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, interval, [this] {
                return m_stopRequested || m_in.frames.size() >= kBatchFrames ||
                       !m_in.flushed.empty();
            });
            std::swap(batch, m_in);
            m_in.frames.reserve(std::min(batch.frames.capacity(), kBatchFrames));
            stopping = m_stopRequested;
        }
        if (batch.droppedFrames > 0)
            console(QStringLiteral("History: writer behind, %1 frames dropped")
                        .arg(batch.droppedFrames));
        write(batch);
        for (auto &done : batch.flushed)
            m_callbacks.post(std::move(done));
        if (stopping) {
            writeLastSecond();
            break;
        }
        const std::int64_t now = m_settings.clock();
        if (m_db.isOpen() && !m_stopped && m_pruner && now >= m_nextPruneMs) {
            try {
                // A step that leaves work behind runs again after the next commit.
                m_nextPruneMs = m_pruner->step(now) ? now : now + 1000;
            } catch (const sql::Error &error) {
                failed(error);
            }
        }
    }
    m_stmts.reset();
    m_pruner.reset();
    m_db.close();
}

void HistoryWriter::open()
{
    const std::string path = databasePath(m_settings);
    try {
        if (m_settings.folder.isEmpty())
            throw sql::Error(0, "no data folder");
        QDir().mkpath(m_settings.folder);
        openOrMoveAside(path);
        restoreCasts();
    } catch (const sql::Error &error) {
        console(QStringLiteral("History: cannot open %1: %2; recording stopped")
                    .arg(QString::fromStdString(path), QString::fromUtf8(error.what())));
        m_stmts.reset();
        m_pruner.reset();
        m_db.close();
        m_retryAtMs = m_settings.clock() + m_settings.retryIntervalMs;
        setStopped(true);
        m_callbacks.post([onRestored = m_callbacks.onRestored] { onRestored({}); });
    }
}

void HistoryWriter::openOrMoveAside(const std::string &path)
{
    auto attempt = [&] {
        m_db = sql::Db(path, false);
        // Checked before anything is changed, so that a file moved aside is as it was found.
        const std::string check = m_db.queryText("PRAGMA integrity_check(1)");
        if (check != "ok")
            throw sql::Error(11 /* SQLITE_CORRUPT */, "integrity check: " + check);
        schema::refuseNewer(m_db);
        m_db.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                  "PRAGMA journal_size_limit = 67108864;");
        schema::migrate(m_db, m_settings.surfaceThreshold, m_settings.castSettleMs);
        m_stmts = std::make_unique<Statements>(m_db);
        m_pruner = std::make_unique<HistoryPruner>(m_db, m_settings);
    };
    try {
        attempt();
    } catch (const sql::Error &error) {
        if (error.isFull())
            throw;
        m_stmts.reset();
        m_pruner.reset();
        m_db.close();
        // Never deleted: the unusable file and its journal keep a time-stamped name.
        const QString from = QString::fromStdString(path);
        const QString stamp = QDateTime::fromMSecsSinceEpoch(m_settings.clock(), Qt::UTC)
                                  .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        const QString to = from + QStringLiteral(".broken-") + stamp;
        if (QFile::exists(from) && !QFile::rename(from, to))
            throw;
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
    state.nextNumber =
        static_cast<int>(m_db.queryInt("SELECT ifnull(max(number), 0) FROM casts")) + 1;
    sql::Stmt open(m_db, "SELECT * FROM casts WHERE end_t IS NULL ORDER BY number DESC LIMIT 1");
    if (open.step()) {
        CastSummary c;
        c.number = static_cast<int>(open.integer(0));
        c.startMs = open.integer(1);
        c.lastFrameMs = open.integer(3);
        c.maxDepth = open.real(4);
        c.maxDepthMs = open.integer(5);
        c.maxTension = open.real(6);
        c.maxTensionDepth = open.real(7);
        c.maxTensionMs = open.integer(8);
        c.maxPayoutSpeed = open.real(9);
        c.maxHaulSpeed = open.real(10);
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
    if (batch.castState)
        m_unwrittenState = batch.castState;
    if (m_stopped) {
        if (m_settings.clock() < m_retryAtMs)
            return; // dropped: recording is stopped and the screen says so
        if (!m_db.isOpen()) {
            open();
            if (!m_db.isOpen())
                return;
        }
    }
    const RunState before = m_run;
    try {
        writeBatch(batch);
        m_unwrittenCasts.clear();
        m_unwrittenState.reset();
        if (m_stopped)
            console(QStringLiteral("History: recording resumed"));
        setStopped(false);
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
    setStopped(true);
}

void HistoryWriter::writeBatch(Batch &batch)
{
    if (batch.frames.empty() && batch.links.empty() && batch.calibration.empty() &&
        batch.alarms.empty() && m_unwrittenCasts.empty() && !m_unwrittenState && !m_run.holding)
        return;
    sql::Transaction transaction(m_db);
    for (const HistoryFrame &frame : batch.frames) {
        addToSecond(frame);
        if (m_run.last && frame.sameValues(*m_run.last)) {
            m_run.last = frame;
            m_run.holding = true;
            continue;
        }
        writeRunEnd();
        writeFrame(frame);
        m_run.endRowid.reset();
        m_run.last = frame;
    }
    // The run so far ends here, so that a kill loses at most this interval.
    writeRunEnd();
    // The second still being summed up is written once complete; a kill loses at most it.
    writeSecondRunEnd();
    auto &s = *m_stmts;
    for (const auto &[t, state] : batch.links)
        s.link.bind(1, t).bind(2, std::string_view(state)).run();
    for (const auto &c : batch.calibration)
        s.calibration.bind(1, c.utcMs)
            .bind(2, c.list)
            .bind(3, c.index)
            .bind(4, c.oldValue)
            .bind(5, c.newValue)
            .run();
    for (const auto &a : batch.alarms) {
        const QByteArray id = a.alarmId.toUtf8(), name = a.name.toUtf8();
        s.alarm.bind(1, a.utcMs)
            .bind(2, std::string_view(id.data(), id.size()))
            .bind(3, std::string_view(name.data(), name.size()))
            .bind(4, std::string_view(alarmTransitionName(a.transition)))
            .bind(5, a.value)
            .bind(6, a.limit)
            .run();
    }
    for (const auto &c : m_unwrittenCasts)
        writeCast(c, nullptr);
    if (m_unwrittenState && m_unwrittenState->open)
        writeCast(*m_unwrittenState->open, &*m_unwrittenState);
    transaction.commit();
}

void HistoryWriter::writeFrame(const HistoryFrame &f)
{
    m_stmts->frame.bind(1, f.utcMs).bind(2, f.speed).bind(3, f.tension).bind(4, f.depth).run();
}

void HistoryWriter::writeRunEnd()
{
    if (!m_run.holding)
        return;
    m_run.holding = false;
    if (m_run.endRowid) {
        m_stmts->moveFrame.bind(1, m_run.last->utcMs).bind(2, *m_run.endRowid).run();
        return;
    }
    writeFrame(*m_run.last);
    m_run.endRowid = m_db.lastRowid();
}

void HistoryWriter::addToSecond(const HistoryFrame &f)
{
    const std::int64_t s = f.utcMs >= 0 ? f.utcMs / 1000 : (f.utcMs - 999) / 1000;
    Second &a = m_run.second;
    if (a.n > 0 && s != a.s)
        completeSecond(a);
    if (a.n == 0 || s != a.s) {
        a = Second{s, 0, f.speed, 0, f.speed, f.tension, 0, f.tension, f.depth, f.depth, f.depth};
    }
    ++a.n;
    a.speedSum += f.speed;
    a.tensionSum += f.tension;
    a.speedMin = std::min(a.speedMin, f.speed);
    a.speedMax = std::max(a.speedMax, f.speed);
    a.tensionMin = std::min(a.tensionMin, f.tension);
    a.tensionMax = std::max(a.tensionMax, f.tension);
    a.depthMin = std::min(a.depthMin, f.depth);
    a.depthMax = std::max(a.depthMax, f.depth);
    a.depthLast = f.depth;
}

void HistoryWriter::writeLastSecond()
{
    if (!m_db.isOpen() || m_stopped || m_run.second.n == 0)
        return;
    try {
        sql::Transaction transaction(m_db);
        completeSecond(m_run.second);
        writeSecondRunEnd();
        transaction.commit();
    } catch (const sql::Error &error) {
        console(QStringLiteral("History: the last second was not written: %1")
                    .arg(QString::fromUtf8(error.what())));
    }
}

void HistoryWriter::completeSecond(const Second &second)
{
    if (m_run.lastSecond && second.sameFigures(*m_run.lastSecond)) {
        m_run.lastSecond = second;
        m_run.holdingSecond = true;
        return;
    }
    writeSecondRunEnd();
    writeSecond(second);
    m_run.endSecond.reset();
    m_run.lastSecond = second;
}

void HistoryWriter::writeSecondRunEnd()
{
    if (!m_run.holdingSecond)
        return;
    m_run.holdingSecond = false;
    const Second &a = *m_run.lastSecond;
    if (m_run.endSecond) {
        m_stmts->moveSecond.bind(1, a.s).bind(2, a.n).bind(3, *m_run.endSecond).run();
    } else {
        writeSecond(a);
    }
    m_run.endSecond = a.s;
}

void HistoryWriter::writeSecond(const Second &a)
{
    const double n = static_cast<double>(a.n);
    m_stmts->second.bind(1, a.s)
        .bind(2, a.n)
        .bind(3, a.speedMin)
        .bind(4, a.speedSum / n)
        .bind(5, a.speedMax)
        .bind(6, a.tensionMin)
        .bind(7, a.tensionSum / n)
        .bind(8, a.tensionMax)
        .bind(9, a.depthMin)
        .bind(10, a.depthMax)
        .bind(11, a.depthLast)
        .run();
}

void HistoryWriter::writeCast(const CastSummary &c, const CastDetectorState *carried)
{
    auto &st = m_stmts->cast;
    st.bind(1, c.number).bind(2, c.startMs);
    if (c.endMs)
        st.bind(3, *c.endMs);
    st.bind(4, c.lastFrameMs)
        .bind(5, c.maxDepth)
        .bind(6, c.maxDepthMs)
        .bind(7, c.maxTension)
        .bind(8, c.maxTensionDepth)
        .bind(9, c.maxTensionMs)
        .bind(10, c.maxPayoutSpeed)
        .bind(11, c.maxHaulSpeed);
    if (carried && carried->surfaceSinceMs)
        st.bind(12, *carried->surfaceSinceMs);
    if (carried && carried->lastDepth)
        st.bind(13, *carried->lastDepth);
    st.run();
}

} // namespace kestrow
