#pragma once

#include "alarms/alarm_machine.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrow {

/// Which winch the frames are of, as `[winch] id` and `name` say (a follower: the followed one).
struct WinchLabel {
    QString id;
    QString name;
};

/// One decoded status frame as the history keeps it: receive time in UTC milliseconds.
struct HistoryFrame {
    std::int64_t utcMs = 0;
    double speed = 0;
    double tension = 0;
    double depth = 0;

    bool sameValues(const HistoryFrame &other) const
    {
        return speed == other.speed && tension == other.tension && depth == other.depth;
    }
    bool operator==(const HistoryFrame &) const = default;
};

/// One committed calibration value, for the audit trail. list is 1 or 2 (para1, para2).
struct CalibrationChange {
    std::int64_t utcMs = 0;
    int list = 1;
    int index = 0;
    double oldValue = 0;
    double newValue = 0;
    bool operator==(const CalibrationChange &) const = default;
};

/// What happened to an alarm, as the alarms say it (one enum for both). LimitChanged is the
/// operator's change of its limit: the event's value is then the old limit and its limit the new
/// one (0: switched off).
using AlarmTransition = AlarmChangeKind;

/// "raised", "acknowledged", "cleared" or "limit_changed": the form stored and exported.
const char *alarmTransitionName(AlarmTransition transition);
std::optional<AlarmTransition> alarmTransitionFromName(const QString &name);

/// One alarm transition as recorded.
/// The stored key of the tension warning, the one alarm a cast plot marks in amber; the alarms
/// record their transitions under it.
inline constexpr char kTensionWarningKey[] = "tension_warning";

struct AlarmEvent {
    std::int64_t utcMs = 0;
    QString alarmId;
    QString name;
    AlarmTransition transition = AlarmTransition::Raised;
    double value = 0;
    double limit = 0;
    bool operator==(const AlarmEvent &) const = default;
};

/// One cast: from the depth leaving the surface zone until it has been back in it for the
/// settle time. A running cast has no end yet; its figures are those so far.
struct CastSummary {
    int number = 0;
    std::int64_t startMs = 0;
    std::optional<std::int64_t> endMs; // none while the cast runs
    std::int64_t lastFrameMs = 0;      // the newest frame the figures include
    double maxDepth = 0;
    std::int64_t maxDepthMs = 0;
    double maxTension = 0;
    double maxTensionDepth = 0;
    std::int64_t maxTensionMs = 0;
    double maxPayoutSpeed = 0; // depth increasing
    double maxHaulSpeed = 0;   // depth decreasing
    // The wire in use during the cast (empty: none) with its loads then, and the alarms (not
    // warnings) raised while it ran; filled in by the wire log's reads.
    QString wire;
    double wireAbl = 0;
    double wireSwl = 0;
    int alarmsRaised = 0;

    bool running() const { return !endMs.has_value(); }
    /// The lowest factor of safety of the cast: ABL over its highest tension; none without a
    /// wire or below 1 % of SWL.
    std::optional<double> minSafetyFactor() const;
    /// The highest tension in percent of SWL; none without a wire.
    std::optional<double> maxSwlPercent() const;
    std::int64_t durationMs() const { return endMs.value_or(lastFrameMs) - startMs; }
    bool operator==(const CastSummary &) const = default;
};

/// The wire a cast ran on, as recorded when the cast found it in use.
struct CastWire {
    int number = 0;
    QString wire;
    double abl = 0;
    double swl = 0;
    bool operator==(const CastWire &) const = default;
};

/// One pixel column of a plotted series: the extremes of every frame in [fromMs, toMs), so
/// that no peak vanishes however far the series is reduced. Columns without frames are absent.
struct SeriesColumn {
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
    double depthMin = 0;
    double depthMax = 0;
    double tensionMin = 0;
    double tensionMax = 0;
    bool operator==(const SeriesColumn &) const = default;
};

/// Depth and tension against time over one cast, reduced to at most `width` columns.
struct CastSeries {
    CastSummary cast;
    std::vector<SeriesColumn> columns;
    QString error; // empty when the read succeeded
};

/// The observable state of the history: whether recording runs, and the current cast with the
/// peaks the dials mark. Value equality: only real changes notify.
/// Why the wire log is not being written.
enum class RecordingFault { None, NoFolder, DiskFull, WriteFailed };

/// What the operator reads about a fault: what happened and what to do, in Chinese.
QString recordingFaultText(RecordingFault fault);

struct HistoryState {
    /// True while the database cannot be written (disk full, cannot open): the screen shows the
    /// banner "记录已停止". The display and the calibration go on regardless.
    bool recordingStopped = false;
    /// Why, while recording is stopped.
    RecordingFault fault = RecordingFault::None;
    /// The number of the running cast; none between casts.
    std::optional<int> castNumber;
    std::int64_t castStartMs = 0;
    /// Highest speed (either direction, as shown on the dial) and tension since the running cast
    /// began, or since start-up when no cast runs; reset when a cast begins.
    double peakSpeed = 0;
    double peakTension = 0;

    bool operator==(const HistoryState &) const = default;
};

/// Why an export failed, as the operator is told.
enum class ExportFailure {
    None,
    NoCast,
    NoFolder,
    NoSpace,
    ReadOnly,
    Unreachable,
    ReadFailed,
    WriteFailed
};

/// What happened and what to do, in Chinese ("存储空间不足，…").
QString exportFailureText(ExportFailure failure);
/// The failure a write that failed with this system error number stands for.
ExportFailure exportFailureOfWrite(int errorNumber);

/// Progress and outcome of one CSV export.
struct ExportProgress {
    std::int64_t rowsWritten = 0;
    std::int64_t rowsTotal = 0; // an estimate from the range; 0 when unknown
    bool finished = false;
    bool cancelled = false;
    QString path;           // where the file went, once finished
    bool onDisplay = false; // no USB stick was found: the file went to the display's own folder
    QString error;          // empty unless the export failed; for the console, in English
    ExportFailure failure = ExportFailure::None;
};

} // namespace kestrow
