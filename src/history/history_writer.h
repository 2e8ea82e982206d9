#pragma once

#include "access/audit_row.h"
#include "core/worker_thread.h"
#include "history/cast_detector.h"
#include "history/history_pruner.h"
#include "history/history_records.h"
#include "history/history_settings.h"
#include "history/sqlite_db.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrow {

/// Owns the database connection on one thread of its own and commits what the event loop hands
/// it: once per commit interval, or as soon as 10,000 frames wait. Runs of identical frames are
/// kept as their first and last frame; every change is kept. Write failures (a full disk) stop
/// recording until a retry succeeds; a database that cannot be opened or fails its integrity
/// check is moved aside and a new one started.
class HistoryWriter {
public:
    /// Runs a function on the event loop.
    using Post = std::function<void(std::function<void()>)>;
    struct Callbacks {
        Post post;
        /// On the event loop: recording stopped (a fault) or runs again (None).
        std::function<void(RecordingFault fault)> onStatus;
        /// On the event loop, once, after the database is open (or could not be): the cast
        /// state the database holds.
        std::function<void(CastDetectorState)> onRestored;
    };

    static constexpr std::size_t kBatchFrames = 10'000;
    /// Most frames waiting for the writer (about 30 MB); beyond it frames are dropped and counted.
    static constexpr std::size_t kMaxWaitingFrames = 1'000'000;

    HistoryWriter(HistorySettings settings, Callbacks callbacks);
    HistoryWriter(const HistoryWriter &) = delete;
    HistoryWriter &operator=(const HistoryWriter &) = delete;
    ~HistoryWriter();

    /// "history.sqlite3" in the settings' folder.
    static std::string databasePath(const HistorySettings &settings);

    /// A frame, and with it the detector's state after it (see pushCast) in the same hand-over.
    void pushFrame(const HistoryFrame &frame, const CastDetectorState *cast = nullptr,
                   const CastSummary *ended = nullptr)
    {
        m_worker.fill([&](Batch &in) {
            if (cast)
                takeCast(in, *cast, ended);
            if (in.frames.size() >= kMaxWaitingFrames) {
                ++in.droppedFrames;
                return false;
            }
            in.frames.push_back(frame);
            return in.frames.size() == kBatchFrames;
        });
    }
    void pushLink(std::int64_t utcMs, const QString &state);
    void pushCalibration(const CalibrationChange &change);
    void pushAlarm(const AlarmEvent &event);
    /// The wire a cast runs on (kept once per cast).
    void pushCastWire(const CastWire &wire);
    void pushAudit(const AuditRow &row);
    /// The detector's state after a frame of a cast; ended is the cast that frame closed, if any.
    void pushCast(const CastDetectorState &state, const CastSummary *ended);
    /// The stored cast `from` is number `to` from now on (a cast of that number already stored
    /// gives way), with the detector's state after the change.
    void renumberCast(int from, int to, const CastDetectorState &state);
    /// Commits all handed over so far, then posts done.
    void flush(std::function<void()> done);
    /// Commits what is left and joins the thread. Safe to call twice.
    void stop();

private:
    struct Batch {
        std::vector<HistoryFrame> frames;
        std::vector<std::pair<std::int64_t, std::string>> links;
        std::vector<CalibrationChange> calibration;
        std::vector<AlarmEvent> alarms;
        std::vector<AuditRow> audit;
        std::vector<CastSummary> endedCasts;
        std::vector<std::pair<int, int>> renumbered; // (from, to), in order
        std::vector<CastWire> castWires;
        std::optional<CastDetectorState> castState;
        std::vector<std::function<void()>> flushed;
        std::int64_t droppedFrames = 0;
    };
    static void takeCast(Batch &in, const CastDetectorState &state, const CastSummary *ended)
    {
        if (ended)
            in.endedCasts.push_back(*ended);
        in.castState = state;
    }
    struct Second {
        std::int64_t s = 0;
        std::int64_t n = 0;
        double speedMin = 0, speedSum = 0, speedMax = 0;
        double tensionMin = 0, tensionSum = 0, tensionMax = 0;
        double depthMin = 0, depthMax = 0, depthLast = 0;
        /// The same figures (the count aside): an idle second like the one before.
        bool sameFigures(const Second &o) const
        {
            return speedMin == o.speedMin && speedMax == o.speedMax && tensionMin == o.tensionMin &&
                   tensionMax == o.tensionMax && depthMin == o.depthMin && depthMax == o.depthMax &&
                   depthLast == o.depthLast &&
                   speedSum / static_cast<double>(n) == o.speedSum / static_cast<double>(o.n) &&
                   tensionSum / static_cast<double>(n) == o.tensionSum / static_cast<double>(o.n);
        }
    };
    // What the frame compaction carries from one frame to the next.
    struct RunState {
        std::optional<HistoryFrame> last;
        bool holding = false;                 // last is a run's end, not written yet
        std::optional<std::int64_t> endRowid; // a written run end that the next repeat moves
        Second second;                        // the second being summed up
        // Runs of seconds with the same figures are compacted as frames are: first and last.
        std::optional<Second> lastSecond;
        bool holdingSecond = false;
        std::optional<std::int64_t> endSecond; // a written run end that the next repeat moves
    };
    struct Statements;

    void work(Batch &batch, bool stopping);
    void close();
    void open();
    void openOrMoveAside(const std::string &path);
    void restoreCasts();
    void write(Batch &batch);
    void writeBatch(Batch &batch);
    void writeFrame(const HistoryFrame &frame);
    void writeRunEnd();
    void addToSecond(const HistoryFrame &frame);
    void completeSecond(const Second &second);
    void writeLastSecond();
    void writeSecondRunEnd();
    void writeSecond(const Second &second);
    void writeCast(const CastSummary &cast, const CastDetectorState *carried);
    void failed(const sql::Error &error);
    void console(const QString &line);
    void setStopped(RecordingFault fault);

    HistorySettings m_settings;
    Callbacks m_callbacks;

    // Owned by the writer thread alone.
    sql::Db m_db;
    std::unique_ptr<Statements> m_stmts;
    std::unique_ptr<HistoryPruner> m_pruner;
    RunState m_run;
    std::vector<CastSummary> m_unwrittenCasts;  // ended casts kept across a failed write
    std::vector<CastWire> m_unwrittenCastWires; // likewise the wires casts found in use
    std::optional<CastDetectorState> m_unwrittenState;
    std::vector<AuditRow> m_unwrittenAudit; // audit rows kept across a failed write
    static constexpr std::size_t kMaxWaitingAudit = 100'000;
    bool m_stopped = false;
    RecordingFault m_fault = RecordingFault::None;
    std::int64_t m_retryAtMs = 0;
    std::int64_t m_nextPruneMs = 0;

    WorkerThread<Batch> m_worker; // last: its thread ends before the members it uses go
};

} // namespace kestrow
