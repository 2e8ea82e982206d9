/*
 * Takes in frames, link states, calibration changes, alarms, audit rows and raw lines, hands them
 * to background writers, and answers reads through a separate reader. Frames also pass through a
 * cast detector, whose changes update the observable state, go to the writer and notify the cast
 * listeners. Detection starts only once the writer has delivered the cast state left in the
 * database; until then frames are written at once but also held back, and onCastRestored() replays
 * them. Results from the reader return through queued calls on m_context. After dispose(), new
 * records and reads are ignored.
 */
#include "history/history_service.h"

#include "core/clock.h"
#include "core/console.h"
#include "history/audit_log.h"
#include "history/cast_detector.h"
#include "history/csv_export.h"
#include "history/history_reader.h"
#include "history/history_writer.h"
#include "history/raw_stream.h"
#include "preferences/preferences_backend.h"

#include <QDir>
#include <QObject>
#include <QPointer>

#include <algorithm>

namespace kestrow {

namespace {
// Frames wait for the running cast to be taken up from the database at most this many.
constexpr std::size_t kMaxFramesBeforeRestore = 100'000;
} // namespace

HistoryService::HistoryService(HistorySettings settings)
    : m_settings(std::move(settings))
    , m_context(std::make_unique<QObject>())
{
    // Filled in before the writer and the raw stream are given the settings or the clock, so that
    // neither receives an empty function.
    if (!m_settings.clock)
        m_settings.clock = clock::utcMs;
    m_detector =
        std::make_unique<CastDetector>(m_settings.surfaceThreshold, m_settings.castSettleMs);
    HistoryWriter::Callbacks callbacks;
    // Moves a function from a worker thread to the thread m_context lives in. Qt discards queued
    // calls whose receiver has been destroyed, so what is still pending when m_context goes does
    // not run.
    callbacks.post = [context = QPointer<QObject>(m_context.get())](std::function<void()> f) {
        if (context)
            QMetaObject::invokeMethod(context.data(), std::move(f), Qt::QueuedConnection);
    };
    callbacks.onStatus = [this](RecordingFault fault) { onWriterStatus(fault); };
    callbacks.onRestored = [this](CastDetectorState state) { onCastRestored(std::move(state)); };
    m_writer = std::make_unique<HistoryWriter>(m_settings, callbacks);
    m_reader = std::make_unique<HistoryReader>(HistoryWriter::databasePath(m_settings));
    // Without a folder there is no raw stream, and m_raw stays null; its users test for that.
    if (!m_settings.folder.isEmpty())
        m_raw = std::make_unique<RawStreamWriter>(
            QDir(m_settings.folder).filePath(QStringLiteral("raw")), m_settings.rawKeepDays,
            m_settings.clock, [post = callbacks.post](const QString &line) {
                // The line is captured by value because the reference would no longer be valid
                // when the queued call runs.
                post([line] { console::writeLine(line); });
            });
}

HistoryService::~HistoryService()
{
    // After dispose() this is the second call, so each stop() has to tolerate being repeated.
    stopThreads();
}

void HistoryService::recordFrame(std::int64_t utcMs, double speed, double tension, double depth)
{
    if (m_disposed)
        return;
    const HistoryFrame frame{utcMs, speed, tension, depth};
    if (!m_restored) {
        // Written straight away, so a slow or failed restore does not hold back the recording
        // itself.
        m_writer->pushFrame(frame);
        // Past the limit a frame is still written, but the detector will not see it when the held
        // frames are replayed.
        if (m_beforeRestore.size() < kMaxFramesBeforeRestore)
            m_beforeRestore.push_back(frame);
        return;
    }
    feedDetector(frame, true);
}

// Runs one frame through the detector and passes on the outcome in a fixed order: writer,
// observable state, start listeners, wire record, end listeners. write is false for replayed
// frames, which recordFrame() has already pushed.
void HistoryService::feedDetector(const HistoryFrame &frame, bool write)
{
    const auto change = m_detector->feed(frame);
    HistoryState next = state();
    if (change == CastDetector::Change::Started) {
        // Peaks restart from this frame: an earlier tension peak of 80 gives way to 12 if the
        // cast's first frame shows 12.
        next.castNumber = m_detector->open()->number;
        next.castStartMs = m_detector->open()->startMs;
        next.peakSpeed = frame.speed;
        next.peakTension = frame.tension;
    } else {
        // Only the number is cleared. The peaks stay and keep growing until the next cast starts.
        if (change == CastDetector::Change::Ended)
            next.castNumber.reset();
        next.peakSpeed = std::max(next.peakSpeed, frame.speed);
        next.peakTension = std::max(next.peakTension, frame.tension);
    }
    // The frame and what it did to the cast go over in one hand-over.
    const bool castMoved = change != CastDetector::Change::None || m_detector->open();
    // Points into the detector, so it is good only until the next feed().
    const CastSummary *ended =
        change == CastDetector::Change::Ended ? &m_detector->lastEnded() : nullptr;
    // While a cast is open, every frame may change its figures, so the detector's state goes along
    // even when nothing started or ended.
    if (write)
        m_writer->pushFrame(frame, castMoved ? &m_detector->state() : nullptr, ended);
    else if (castMoved)
        m_writer->pushCast(m_detector->state(), ended);
    try {
        setState(next);
    } catch (const ListenerError &) {
        // Already on the console; the gateway path that records this frame must go on.
    }
    if (change == CastDetector::Change::Started) {
        // Reset before the listeners run, so an alarm recorded by one of them counts towards the
        // new cast.
        m_castAlarms = 0;
        castStarts.notify(*m_detector->open());
    }
    // Records a wire that was set before the cast opened. A renumbered cast also differs from
    // m_wireCast, so its next frame records the wire again under the new number.
    if (m_wire && m_detector->open() && m_detector->open()->number != m_wireCast)
        setWire(m_wire);
    if (change == CastDetector::Change::Ended && !castEnds.empty()) {
        // Those who report casts get the wire log's figures with it.
        CastSummary reported = m_detector->lastEnded();
        // m_castWire outlives its cast. Without this comparison, a cast that ran without a wire
        // would be reported with the wire of an earlier one.
        if (m_castWire && m_castWire->number == reported.number) {
            reported.wire = m_castWire->wire;
            reported.wireAbl = m_castWire->abl;
            reported.wireSwl = m_castWire->swl;
        }
        reported.alarmsRaised = m_castAlarms;
        castEnds.notify(reported);
    }
}

// Remembers the wire and records it for the open cast, once per cast number. A change during a
// cast therefore affects only the next one. With no open cast, or before the restore, the wire is
// just kept, and feedDetector() calls again once a cast is open.
void HistoryService::setWire(std::optional<CastWire> wire)
{
    m_wire = std::move(wire);
    const CastSummary *open = m_detector && m_detector->open() ? &*m_detector->open() : nullptr;
    if (!m_wire || !open || !m_restored || open->number == m_wireCast || m_disposed)
        return;
    m_wireCast = open->number;
    CastWire record = *m_wire;
    // The number in the caller's record is replaced by that of the cast open here.
    record.number = open->number;
    m_castWire = record;
    m_writer->pushCastWire(record);
}

// Aligns the cast numbers with the winch display's. If it reports 12 as running, a cast open here
// becomes 12, or the next one does if none is open. If it reports 12 as ended and none is open
// here, the next one becomes 13. Numbers below 1 are ignored.
void HistoryService::takeCastNumber(int number, bool running)
{
    if (m_disposed || number < 1)
        return;
    if (!m_restored) {
        // The open cast is not known yet. Only the latest report is kept, and onCastRestored()
        // applies it.
        m_leaderCast = {number, running};
        return;
    }
    const std::optional<CastSummary> &open = m_detector->open();
    if (!running) {
        // The winch display's cast has ended: ours, if still open, keeps its number until it
        // ends too; the next one follows the winch display's.
        if (!open)
            m_detector->takeNumber(number + 1);
        return;
    }
    if (!open) {
        m_detector->takeNumber(number);
        return;
    }
    if (open->number == number)
        return;
    // Copied first, because open refers to the detector's own cast, whose number takeNumber()
    // changes. The writer needs both the old and the new one.
    const int was = open->number;
    m_detector->takeNumber(number);
    m_writer->renumberCast(was, number, m_detector->state());
    HistoryState next = state();
    next.castNumber = number;
    setState(next);
}

// Takes over the cast state found in the database, then catches up with what arrived in the
// meantime. A second call is ignored, since it would replace a detector that has already moved on.
void HistoryService::onCastRestored(CastDetectorState restored)
{
    if (m_restored)
        return;
    // Set before the replay, because setWire() and takeCastNumber(), both reached from below, hold
    // back while it is false.
    m_restored = true;
    HistoryState next = state();
    if (restored.open) {
        next.castNumber = restored.open->number;
        next.castStartMs = restored.open->startMs;
        // The dial shows speed without direction, so the larger of the two counts: payout 1.2 and
        // haul 1.5 give a peak of 1.5.
        next.peakSpeed = std::max(restored.open->maxPayoutSpeed, restored.open->maxHaulSpeed);
        next.peakTension = restored.open->maxTension;
    }
    // restored is moved from here, so the state above has to be read out of it first.
    m_detector = std::make_unique<CastDetector>(m_settings.surfaceThreshold,
                                                m_settings.castSettleMs, std::move(restored));
    setState(next);
    auto waiting = std::exchange(m_beforeRestore, {});
    for (const HistoryFrame &frame : waiting)
        feedDetector(frame, false);
    // Applied after the replay, which may itself start or end a cast; takeCastNumber() decides by
    // whether one is open.
    if (const auto leader = std::exchange(m_leaderCast, std::nullopt))
        takeCastNumber(leader->first, leader->second);
}

// Both fields are set from the same fault, so recordingStopped is true exactly when a fault is
// given. The cast and its peaks are left as they are.
void HistoryService::onWriterStatus(RecordingFault fault)
{
    setState([&] {
        HistoryState next = state();
        next.recordingStopped = fault != RecordingFault::None;
        next.fault = fault;
        return next;
    }());
}

void HistoryService::recordLinkState(const QString &state)
{
    // The caller gives no time, so the link state is stamped with the configured clock on arrival.
    if (!m_disposed)
        m_writer->pushLink(m_settings.clock(), state);
}

void HistoryService::recordCalibration(std::int64_t utcMs, int list, int index, double oldValue,
                                       double newValue)
{
    if (!m_disposed)
        m_writer->pushCalibration({utcMs, list, index, oldValue, newValue});
}

void HistoryService::recordAlarm(std::int64_t utcMs, const QString &alarmId, const QString &name,
                                 AlarmTransition transition, double value, double limit)
{
    if (!m_disposed)
        m_writer->pushAlarm({utcMs, alarmId, name, transition, value, limit});
    // Counted as the wire log counts them: alarms raised while a cast runs, warnings aside.
    if (transition == AlarmTransition::Raised && !alarmId.endsWith(QStringLiteral("warning")) &&
        m_detector && m_detector->open())
        ++m_castAlarms;
}

void HistoryService::recordAudit(const AuditRow &row)
{
    if (!m_disposed)
        m_writer->pushAudit(row);
}

void HistoryService::recordRawLine(std::int64_t utcMs, std::string_view line)
{
    if (!m_disposed && m_raw)
        m_raw->push(utcMs, line);
}

void HistoryService::post(std::function<void()> onLoop)
{
    // Queued even when called from the same thread, so onLoop does not run before this returns.
    QMetaObject::invokeMethod(m_context.get(), std::move(onLoop), Qt::QueuedConnection);
}

// Runs a query on the reader thread and delivers the result to done on m_context's thread. After
// dispose() it returns without calling done, so a caller must not count on an answer.
template<class Result, class Query>
void HistoryService::query(Query query, std::function<void(Result, QString)> done)
{
    if (m_disposed)
        return;
    auto answer = [context = QPointer<QObject>(m_context.get()), done](Result result,
                                                                       QString error) {
        if (context)
            QMetaObject::invokeMethod(
                context.data(), [done, result = std::move(result), error] { done(result, error); },
                Qt::QueuedConnection);
    };
    // A query that returns gives its result with an empty error; a database that cannot be opened
    // gives a default Result with the error text.
    m_reader->run([query, answer](sql::Db &db) { answer(query(db), {}); },
                  [answer](const QString &error) { answer(Result{}, error); });
}

void HistoryService::readCasts(std::function<void(std::vector<CastSummary>, QString)> done)
{
    // At a first start the writer may not have made the wire log yet: a read that fails while
    // the writer is still opening it finds no casts, which is no fault while the writer records.
    const bool writerOpening = !m_restored;
    // writerOpening is noted when the read is requested, because the restore may complete before
    // the answer arrives.
    query<std::vector<CastSummary>>(
        [](sql::Db &db) { return history_query::casts(db); },
        [this, writerOpening, done = std::move(done)](std::vector<CastSummary> casts,
                                                      QString error) {
            // Clearing the error turns the failed read into an empty list. While recording is
            // stopped the error is kept, since the absence of a database may then be a real fault.
            if ((writerOpening || error == HistoryReader::noWireLogYet()) &&
                !state().recordingStopped)
                error.clear();
            done(std::move(casts), std::move(error));
        });
}

void HistoryService::readCastSeries(int number, int width, std::function<void(CastSeries)> done)
{
    query<CastSeries>(
        [number, width](sql::Db &db) {
            CastSeries series;
            const auto cast = history_query::cast(db, number);
            if (!cast) {
                series.error = QStringLiteral("no cast %1").arg(number);
                return series;
            }
            series.cast = *cast;
            // A running cast has no end, so its series reaches to the last frame included in its
            // figures.
            series.columns = history_query::series(db, cast->startMs,
                                                   cast->endMs.value_or(cast->lastFrameMs), width);
            return series;
        },
        std::function<void(CastSeries, QString)>([done](CastSeries series, QString error) {
            // Overwrites only with a real error; otherwise the "no cast" text set by the query
            // would be lost.
            if (!error.isEmpty())
                series.error = error;
            done(std::move(series));
        }));
}

void HistoryService::readAlarmEvents(std::int64_t fromMs, std::int64_t toMs,
                                     std::function<void(std::vector<AlarmEvent>, QString)> done)
{
    query<std::vector<AlarmEvent>>(
        [fromMs, toMs](sql::Db &db) { return history_query::alarms(db, fromMs, toMs); },
        std::move(done));
}

void HistoryService::readLatestAudit(int limit,
                                     std::function<void(std::vector<AuditRow>, QString)> done)
{
    query<std::vector<AuditRow>>(
        [limit](sql::Db &db) { return history_query::latestAudit(db, limit); }, std::move(done));
}

void HistoryService::readAuditAfter(
    std::int64_t id, int limit, std::function<void(std::vector<NumberedAuditRow>, QString)> done)
{
    query<std::vector<NumberedAuditRow>>(
        [id, limit](sql::Db &db) { return history_query::auditAfter(db, id, limit); },
        std::move(done));
}

void HistoryService::readCalibrationChanges(
    std::int64_t fromMs, std::int64_t toMs,
    std::function<void(std::vector<CalibrationChange>, QString)> done)
{
    query<std::vector<CalibrationChange>>(
        [fromMs, toMs](sql::Db &db) { return history_query::calibration(db, fromMs, toMs); },
        std::move(done));
}

void HistoryService::flush(std::function<void()> done)
{
    // After dispose() done is not called, so nothing may wait for it.
    if (m_disposed)
        return;
    m_writer->flush(std::move(done));
}

// The reader drops its queued jobs, whose callbacks then never run. A job already running is
// finished, and its answer can still arrive while m_context exists.
void HistoryService::stopThreads()
{
    if (m_reader)
        m_reader->stop();
    if (m_writer)
        m_writer->stop();
    if (m_raw)
        m_raw->stop();
}

void HistoryService::dispose()
{
    if (m_disposed)
        return;
    // Set before the threads stop, so that no record method pushes to a stopped writer.
    m_disposed = true;
    stopThreads();
    StateNotifier::dispose();
}

} // namespace kestrow
