#pragma once

#include "alarms/alarm_limits.h"

#include <QString>

namespace kestrow {

class PreferencesStore;

/// The preference key of each limit; all begin with "alarm_", apart from the table's keys.
QString alarmLimitKey(LimitField field);

/// The limits kept in the store. A missing key gives its default; a wrongly typed key, or a set
/// that breaks the rules (a file edited by hand), gives the defaults with one console line.
AlarmLimits loadAlarmLimits(const PreferencesStore &store);

/// Writes every limit. The store turns the writes of one event-loop turn into one atomic file
/// replacement, so the limits never reach the disk half-written.
void saveAlarmLimits(PreferencesStore &store, const AlarmLimits &limits);

} // namespace kestrow
