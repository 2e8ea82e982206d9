#pragma once

#include "history/history_records.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrow {

/// Which casts the wire log lists: those overlapping [fromMs, toMs] (either end open), on the
/// given wire (empty: any).
struct WireLogFilter {
    std::optional<std::int64_t> fromMs;
    std::optional<std::int64_t> toMs;
    QString wire;

    bool takes(const CastSummary &cast) const;
};

/// The wire log as CSV, one row per cast, oldest first, under the header
/// "cast,wire,start_utc,end_utc,duration_s,max_payout_m,max_tension_kg,max_tension_payout_m,
/// min_safety_factor,max_swl_percent,alarms". A running cast has no end; a cast without a wire
/// leaves its wire's columns empty.
std::string wireLogCsv(const std::vector<CastSummary> &casts, const WireLogFilter &filter);

} // namespace kestrow
