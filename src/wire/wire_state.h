#pragma once

#include "wire/wire_record.h"

#include <QDate>
#include <QString>

#include <optional>

namespace kestrow {

/// The wire in use as the gauges, the alarms and the ship network see it. Value equality.
struct WireInUse {
    QString id;
    WireKind kind = WireKind::WireRope;
    double abl = 0;
    double swl = 0;
    double factor = 0;
    double length = 0;
    double reserve = 0;
    std::optional<QDate> testDue;
    bool testOverdue = false;

    bool operator==(const WireInUse &) const = default;
};

/// A recording rate below what the wire's factor of safety asks for, as the warning says it.
struct RecordingShortfall {
    double rate = 0;   ///< Hz over the last 10 s, cut to tenths as shown
    double needed = 0; ///< Hz the factor asks for
    bool operator==(const RecordingShortfall &) const = default;
};

/// What the display makes of the register. Value equality: the use map's growth, frame by
/// frame, is not in it, so frames notify nobody.
struct WireState {
    bool loaded = false;
    std::optional<WireInUse> inUse;
    /// Why the register is not on disk as shown (the file cannot be read, or a save failed).
    QString fileProblem;
    /// Counts the register's changes, so that "钢缆" knows when to read it again.
    int revision = 0;
    /// The status frames fall short of the rate the factor asks for; none while they do not.
    std::optional<RecordingShortfall> recordingShort;

    bool operator==(const WireState &) const = default;
};

/// The wire in use as the state shows it, judged on the given day.
WireInUse wireInUse(const Wire &wire, QDate today);

/// "记录频率不足 2.4 Hz (需 3 Hz)".
QString recordingRateText(double rate, double needed);
/// The shortfall as the warning shows it: the rate cut to tenths.
RecordingShortfall recordingShortfall(double rate, double needed);

} // namespace kestrow
