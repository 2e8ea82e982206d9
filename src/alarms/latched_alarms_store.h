#pragma once

#include "alarms/alarm_evaluator.h"

#include <QFuture>

#include <vector>

namespace kestrow {

class PreferencesStore;

/// The active alarms as the preferences file keeps them, so that neither a power cut nor a kill
/// loses one. Each alarm that latches has "alarm_active_<key>" and "alarm_acknowledged_<key>"
/// (booleans), "alarm_worst_<key>", "alarm_raised_value_<key>", "alarm_raised_limit_<key>" and
/// "alarm_since_<key>" (UTC milliseconds of its raising).
/// Only active ones are returned, in priority order. A wrongly typed or missing number (a file
/// edited by hand) reads as 0 with one console line: the alarm still comes back.
std::vector<LatchedAlarm> loadLatchedAlarms(const PreferencesStore &store);

/// Writes every latching alarm's keys, inactive ones included. The store turns the writes of
/// one event-loop turn into one atomic file replacement, so the set is never half-written. The
/// future ends when the file has them, or fails when it could not be written.
QFuture<void> saveLatchedAlarms(PreferencesStore &store, const std::vector<LatchedAlarm> &alarms);

} // namespace kestrow
