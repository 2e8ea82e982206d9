// The writer's rows: one batch in one transaction, runs of identical frames and of idle
// seconds kept as their first and last, the per-second aggregates and the casts.
#include "history/history_writer.h"
#include "history/history_writer_statements.h"

#include <algorithm>

namespace kestrow {

// Any statement here may throw sql::Error; the transaction then rolls back, so the rows of a batch
// land together or not at all. The m_unwritten lists are read but not emptied here.
void HistoryWriter::writeBatch(Batch &batch)
{
    if (batch.frames.empty() && batch.links.empty() && batch.calibration.empty() &&
        batch.alarms.empty() && batch.renumbered.empty() && m_unwrittenAudit.empty() &&
        m_unwrittenCasts.empty() && !m_unwrittenState && !m_run.holding &&
        m_unwrittenCastWires.empty())
        return;
    sql::Transaction transaction(m_db);
    for (const HistoryFrame &frame : batch.frames) {
        // Comes before the repeat check, so that frames dropped as repeats still count in their
        // second's n and averages.
        addToSecond(frame);
        if (m_run.last && frame.sameValues(*m_run.last)) {
            m_run.last = frame;
            m_run.holding = true;
            continue;
        }
        // The held end goes first because it is older than the new frame. The reset must follow
        // it, as writeRunEnd may set endRowid, and the new run must not move the old run's last
        // row. Values A at 0, 100 and 200 ms, then B at 300, leave rows A 0, A 200 and B 300.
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
    // Order counts: (3,4) then (4,5) leaves cast 3 stored as 5. This runs before the wires and
    // casts below are written, so rows already under their new numbers are not moved again.
    for (const auto &[from, to] : batch.renumbered) {
        sql::Stmt renumber(m_db, "UPDATE OR REPLACE casts SET number = ? WHERE number = ?");
        renumber.bind(1, to).bind(2, from).run();
    }
    for (const auto &w : m_unwrittenCastWires) {
        const QByteArray wire = w.wire.toUtf8();
        s.castWire.bind(1, w.number)
            .bind(2, std::string_view(wire.data(), static_cast<size_t>(wire.size())))
            .bind(3, w.abl)
            .bind(4, w.swl)
            .run();
    }
    for (const AuditRow &row : m_unwrittenAudit)
        bindAuditRow(s.audit, row).run();
    // Ended casts carry no detector state, so their last two columns stay NULL; the open cast
    // below is written again with that state in each batch that has one.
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

// A run has at most two rows. If A at 0 and 100 ms ends one batch, row A 100 is inserted and its
// rowid kept; A at 200 in the next batch then moves that row to 200 instead of adding a third.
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
    // Must be read straight after the insert, before another insert on this connection changes it.
    m_run.endRowid = m_db.lastRowid();
}

void HistoryWriter::addToSecond(const HistoryFrame &f)
{
    // Rounds down below zero too: -1 ms gives (-1 - 999) / 1000 = -1, where plain division would
    // put it in second 0.
    const std::int64_t s = f.utcMs >= 0 ? f.utcMs / 1000 : (f.utcMs - 999) / 1000;
    Second &a = m_run.second;
    if (a.n > 0 && s != a.s)
        completeSecond(a);
    if (a.n == 0 || s != a.s) {
        // Minima and maxima start from this frame, not from zero, which would pass for a measured
        // value. The count and sums start at 0 because the lines below add the frame.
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
        // This may merely hold the second as a repeat, so the run end has to be written as well.
        completeSecond(m_run.second);
        writeSecondRunEnd();
        transaction.commit();
    } catch (const sql::Error &error) {
        console(QStringLiteral("History: the last second was not written: %1")
                    .arg(QString::fromUtf8(error.what())));
    }
}

// Compacts seconds as writeBatch does frames: idle seconds 100 to 105 leave rows 100 and 105. The
// frame count may differ within a run.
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
        // The row is found by its old second, since s is what identifies it. Its count becomes
        // that of the latest second; the other figures are equal by sameFigures.
        m_stmts->moveSecond.bind(1, a.s).bind(2, a.n).bind(3, *m_run.endSecond).run();
    } else {
        writeSecond(a);
    }
    m_run.endSecond = a.s;
}

// n is at least 1, because addToSecond counts a frame before its second can be completed.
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
    // An unbound parameter is stored as NULL. That works because run() clears the bindings, so no
    // value is left over from the cast written before.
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
