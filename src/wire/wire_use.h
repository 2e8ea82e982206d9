#pragma once

#include "wire/wire_record.h"

#include <vector>

namespace kestrow {

/// The 10 m stretch that the payout puts at the sheave.
int useBinAt(double payout);

/// The wire's use map as the payout moves from one frame to the next under a tension: every
/// stretch whose middle crossed the sheave counts a pass when the tension was above 10 % of
/// SWL, and every stretch the sheave touched keeps the highest tension. The map never grows
/// past the wire's length, whatever the payout says.
void recordUse(std::vector<WireUseBin> &use, double length, double fromPayout, double toPayout,
               double tension, double swl);

/// Moves the map inboard after metres were cut off the outboard end: each new stretch keeps
/// the worst of the old stretches it overlaps.
void cutUse(std::vector<WireUseBin> &use, double metres);

} // namespace kestrow
