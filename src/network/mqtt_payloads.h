#pragma once

#include "gateway/status_frame.h"
#include "wire/wire_state.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrow {

struct AuditRow;
struct CastSummary;

/// "2024-05-01T12:00:00.123Z".
std::string utcIsoMs(std::int64_t utcMs);
/// "2024-05-01T12:00:00Z".
std::string utcIso(std::int64_t utcMs);

/// {"time":...,"speed":S,"tension":T,"depth":D}, and with a wire in use "fs" (null below 1 % of
/// SWL) and "swl_percent"
std::string telemetryPayload(const StatusFrame &frame);

/// The wire in use as the retained state names it.
struct WireFact {
    QString id;
    QString kind; ///< "wire-rope", "em-cable", "eo-cable" or "synthetic"
    double swl = 0;
    double abl = 0;
    double fs = 0;
    double length = 0;
    double left = 0; ///< as of the state's publication
    QString testDue; ///< "YYYY-MM-DD", or empty: none due
    /// While the status frames fall short of the rate the factor asks for: "recording_short".
    std::optional<RecordingShortfall> recordingShort;
    bool operator==(const WireFact &) const = default;
};

/// What the retained state names besides the link.
struct StateFacts {
    bool online = true;
    QString link; ///< the gateway link's linkKindName
    QString name;
    QString version;
    double tensionWarning = 0;
    double tensionAlarm = 0;
    double speedAlarm = 0;
    double slack = 0;
    std::optional<WireFact> wire; ///< "wire":null without one
    bool operator==(const StateFacts &) const = default;
};
std::string statePayload(const StateFacts &facts);
/// The Will and the clean stop's last word: {"online":false}.
std::string offlinePayload();

struct AlarmFact {
    QString kind; ///< alarmKey: "tension_alarm", ...
    bool acknowledged = false;
    double value = 0;
    double limit = 0;
    std::int64_t sinceUtcMs = 0;
};
/// {"active":[...]}, an empty list when none is active.
std::string alarmsPayload(const std::vector<AlarmFact> &active);

/// One ended cast's summary.
std::string castPayload(const CastSummary &cast);
/// A cast that has begun: {"number":12,"start":"…"}, without an end.
std::string castStartPayload(const CastSummary &cast);

/// One audit row: {"time_utc","user","role","action","target","old","new"}.
std::string auditPayload(const AuditRow &row);

/// The whole calibration table: {"para1_0":v,...,"para2_15":v}.
std::string calibrationPayload(const std::vector<double> &para1, const std::vector<double> &para2);

} // namespace kestrow
