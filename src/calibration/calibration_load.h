#pragma once

#include <QString>

#include <vector>

namespace kestrow {

class PreferencesStore;

/// The accepted range of a table value, both bounds included, and what the load puts in place
/// of a value outside it.
struct EntryRange {
    double lowest;
    double highest;
    double replacement;
};
/// Entry 0: the encoder's pulses per metre (para1) and its ten-thousand-metre correction (para2).
inline constexpr EntryRange kPara1Entry0{2, 100000, 1280};
inline constexpr EntryRange kPara2Entry0{5000, 15000, 10000};

/// The store key of a table entry: the prefix ("para1_", "para2_") and the entry's index.
QString calibrationKey(const char *prefix, qint64 index);

/// The calibration table as the load makes it from the store's values.
struct LoadedCalibration {
    std::vector<double> para1;
    std::vector<double> para2;
    /// The first-run defaults were applied: the table and "initialized" must be stored.
    bool defaultsApplied = false;
};

/// Reads the 32 table entries and "initialized", applies the first-run defaults and the range
/// checks of entry 0. A wrongly typed entry reads as absent; a wrongly typed "initialized"
/// brings the defaults only into a store without any table entry. Each wrong type writes one
/// console line.
LoadedCalibration loadCalibration(const PreferencesStore &prefs);

} // namespace kestrow
