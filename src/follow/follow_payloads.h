#pragma once

#include "alarms/alarm_evaluator.h"
#include "gateway/link_state.h"
#include "wire/wire_state.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrow {

/// What a followed display's topics say, read from untrusted bytes: every reader returns the
/// value or the reason it was refused, never throws, and takes nothing it cannot check.

/// `telemetry`: one status frame's values.
struct LeaderTelemetry {
    double speed = 0;
    double tension = 0;
    double depth = 0;
    bool operator==(const LeaderTelemetry &) const = default;
};

/// The four limits the leader's `state` names.
struct LeaderLimits {
    double tensionWarning = 0;
    double tensionAlarm = 0;
    double speedAlarm = 0;
    double slack = 0;
    bool operator==(const LeaderLimits &) const = default;
};

/// `state`: {"online":false} (the Will) carries nothing else.
struct LeaderState {
    bool online = false;
    LinkState::Kind link = LinkState::Kind::Disconnected;
    QString name;
    std::optional<LeaderLimits> limits;
    /// The leader's wire in use ("wire":null or none: no wire; its reserve is not sent).
    std::optional<WireInUse> wire;
    /// The leader records status frames below what its wire's factor asks for.
    std::optional<RecordingShortfall> recordingShort;
    bool operator==(const LeaderState &) const = default;
};

/// One entry of `alarms`.
struct LeaderAlarm {
    AlarmId id = AlarmId::TensionAlarm;
    bool acknowledged = false;
    double value = 0;
    double limit = 0;
    /// When the leader raised it ("since"), UTC milliseconds; 0 when not said.
    std::int64_t sinceUtcMs = 0;
    bool operator==(const LeaderAlarm &) const = default;
};

/// `calibration`: both lists of the table, 16 values each.
struct LeaderTable {
    std::vector<double> para1;
    std::vector<double> para2;
};

/// `casts`: the leader's number of its latest cast, and whether it still runs (no "end").
struct LeaderCast {
    int number = 0;
    bool running = false;
    bool operator==(const LeaderCast &) const = default;
};

template<class T>
struct Parsed {
    std::optional<T> value;
    QString error; ///< why it was refused; empty with a value
    /// A part was skipped while the rest was taken (an alarm of a kind this display lacks).
    QString note;
};

Parsed<LeaderTelemetry> parseTelemetry(const QByteArray &payload);
Parsed<LeaderState> parseState(const QByteArray &payload);
/// Newest first, as the leader lists them; an alarm named twice is taken once.
Parsed<std::vector<LeaderAlarm>> parseAlarms(const QByteArray &payload);
Parsed<LeaderTable> parseCalibration(const QByteArray &payload);
Parsed<LeaderCast> parseCast(const QByteArray &payload);

/// The longest leader name the label shows; a longer one is cut.
inline constexpr qsizetype kMaxLeaderName = 64;

} // namespace kestrow
