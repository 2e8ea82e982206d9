#pragma once

#include "access/audit_row.h"
#include "core/listeners.h"
#include "core/registry.h"
#include "core/state_notifier.h"
#include "history/history_records.h"
#include "history/history_settings.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QObject;

namespace kestrow {

class CastDetector;
struct CastDetectorState;
class HistoryReader;
class HistoryWriter;
class RawStreamWriter;
struct NumberedAuditRow;

/// Cancels a running export; copies share the export. Cancelling a finished export does nothing.
class ExportHandle {
public:
    ExportHandle() = default;
    explicit ExportHandle(std::shared_ptr<std::atomic_bool> cancelled)
        : m_cancelled(std::move(cancelled))
    {}
    void cancel() const
    {
        if (m_cancelled)
            m_cancelled->store(true);
    }
    bool isValid() const { return m_cancelled != nullptr; }

private:
    std::shared_ptr<std::atomic_bool> m_cancelled;
};

/// The wire log, facing the rest of the program. Records are cheap calls on the event loop that
/// hand their data to one writer thread, which commits them to "history.sqlite3" at least once a
/// second; reads run on a reader thread and answer on the event loop. The published
/// HistoryState carries the "recording stopped" flag, the running cast and the dials' peaks.
///
/// Casts are found here, on the event loop, from the frames as they are recorded; after a restart
/// the running cast is taken up from the database before any new frame counts.
class HistoryService : public StateNotifier<HistoryState> {
public:
    explicit HistoryService(HistorySettings settings);
    ~HistoryService() override;

    /// One decoded status frame. Cheap: no disk, no allocation in the common case.
    void recordFrame(std::int64_t utcMs, double speed, double tension, double depth);
    /// A change of the gateway link's state (its linkKindName), at the clock's time.
    void recordLinkState(const QString &state);
    /// One committed calibration value: list 1 or 2, index 0..15, old and new value.
    void recordCalibration(std::int64_t utcMs, int list, int index, double oldValue,
                           double newValue);
    /// One alarm transition.
    void recordAlarm(std::int64_t utcMs, const QString &alarmId, const QString &name,
                     AlarmTransition transition, double value, double limit);
    /// One audit row (a login, a change of what governs safety, a user managed).
    void recordAudit(const AuditRow &row);
    /// One gateway line exactly as received, with its arrival time: goes to the day's
    /// compressed raw stream file, written off the event loop.
    void recordRawLine(std::int64_t utcMs, std::string_view line);

    /// Every cast, newest first, the running one included. error is empty on success.
    void readCasts(std::function<void(std::vector<CastSummary>, QString error)> done);
    /// One cast's depth and tension against time, reduced to at most width columns by min/max.
    void readCastSeries(int number, int width, std::function<void(CastSeries)> done);
    /// The alarm transitions in [fromMs, toMs), oldest first.
    void readAlarmEvents(std::int64_t fromMs, std::int64_t toMs,
                         std::function<void(std::vector<AlarmEvent>, QString error)> done);
    /// The newest audit rows, newest first, at most limit of them.
    void readLatestAudit(int limit, std::function<void(std::vector<AuditRow>, QString error)> done);
    /// The audit rows written after the one numbered id, by this display or another process,
    /// in the order they were written, at most limit of them.
    void readAuditAfter(std::int64_t id, int limit,
                        std::function<void(std::vector<NumberedAuditRow>, QString error)> done);
    /// The calibration audit trail in [fromMs, toMs), oldest first.
    void
    readCalibrationChanges(std::int64_t fromMs, std::int64_t toMs,
                           std::function<void(std::vector<CalibrationChange>, QString error)> done);

    /// Writes one cast, or the frames in [fromMs, toMs), as CSV to the first writable removable
    /// medium (else the fallback folder), or to outPath when given. onProgress runs on the event
    /// loop now and then and once with finished set (path or error filled in).
    ExportHandle exportCast(int number, std::function<void(const ExportProgress &)> onProgress,
                            const QString &outPath = {});
    /// The winch display's own number of its latest cast (a follower's, from the broker): the
    /// running cast, or the next one when none runs here yet, takes it; an ended one's number
    /// makes the next cast its successor.
    void takeCastNumber(int number, bool running);
    /// Each cast as it starts (its number and start), for those who report casts.
    Listeners<const CastSummary &> castStarts;
    /// The winch an export names in its first line ("# winch <id> <name>").
    void setWinch(const QString &id, const QString &name) { m_winch = {id, name}; }
    ExportHandle exportRange(std::int64_t fromMs, std::int64_t toMs,
                             std::function<void(const ExportProgress &)> onProgress,
                             const QString &outPath = {});

    /// The wire in use from now on (none: no wire): each cast records the first it finds.
    void setWire(std::optional<CastWire> wire);

    /// The wire log of every cast (as `kestrow-history wirelog` writes it) to the first writable
    /// removable medium (else the fallback folder), or to outPath; reported as exportCast.
    ExportHandle exportWireLog(std::function<void(const ExportProgress &)> onProgress,
                               const QString &outPath = {});

    /// Commits everything recorded so far, then runs done on the event loop (tests, shutdown).
    void flush(std::function<void()> done);

    const HistorySettings &settings() const { return m_settings; }

    /// Each cast's summary as it ends, for those who report casts beyond the wire log.
    Listeners<const CastSummary &> castEnds;

    /// Commits what is pending and stops the threads.
    void dispose() override;

private:
    void onWriterStatus(RecordingFault fault);
    void onCastRestored(CastDetectorState restored);
    /// write: the frame goes to the writer too, with what it did to the cast.
    void feedDetector(const HistoryFrame &frame, bool write);
    void post(std::function<void()> onLoop);
    template<class Result, class Query>
    void query(Query query, std::function<void(Result, QString)> done);
    ExportHandle startExport(int castNumber, std::int64_t fromMs, std::int64_t toMs,
                             std::function<void(const ExportProgress &)> onProgress,
                             const QString &outPath);
    void stopThreads();

    HistorySettings m_settings;
    std::unique_ptr<QObject> m_context; // answers reach the event loop through it
    std::unique_ptr<HistoryWriter> m_writer;
    std::unique_ptr<HistoryReader> m_reader;
    std::unique_ptr<RawStreamWriter> m_raw;
    WinchLabel m_winch{QStringLiteral("1"), QStringLiteral("winch")};
    std::unique_ptr<CastDetector> m_detector;
    std::vector<HistoryFrame> m_beforeRestore; // frames that arrive before the cast is taken up
    bool m_restored = false;
    std::optional<std::pair<int, bool>> m_leaderCast; // taken once the running cast is restored
    std::optional<CastWire> m_wire;                   // its number unused
    int m_wireCast = 0;                               // the last cast whose wire went to the writer
    std::optional<CastWire> m_castWire;
    int m_castAlarms = 0; // alarms raised during the running cast
    bool m_disposed = false;
};

/// A history on these settings that records what the gateway's and the calibration's taps
/// report, for as long as the registry that ref belongs to lives, and shows "记录已停止" in the
/// banner stack while it cannot write: what historyProvider creates.
std::unique_ptr<HistoryService> makeHistoryService(ProviderRef &ref, HistorySettings settings);

/// Where the wire log lives and how often it commits: "history.sqlite3" in the preferences
/// folder. Tests override this, never historyProvider, so they run the display's own wiring.
extern const ValueProvider<HistorySettings> historySettingsProvider;

/// Keeps the history told of the wire in use (wireProvider), for as long as ref's registry.
void followWire(ProviderRef &ref, HistoryService &history);

/// The history entry: makeHistoryService on historySettingsProvider's settings.
extern const NotifierProvider<HistoryService> historyProvider;

} // namespace kestrow
