#pragma once

#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace kestrow {

/// One list of the calibration table: 16 doubles, never changed once published.
using ParaList = std::shared_ptr<const std::vector<double>>;

/// Number of entries in each list of the calibration table.
inline constexpr qint64 kParaCount = 16;

/// A list of 16 zeros, shared by every record that has not loaded a table.
ParaList zeroParaList();

struct UserDataChanges;

/// The main screen's page and the calibration table.
struct UserData {
    qint64 page = 0;
    ParaList para1 = zeroParaList();
    ParaList para2 = zeroParaList();
    /// True while the last save of the table has not reached the disk: it failed and waits for
    /// its retry, or it is held back because the stored table could not be read.
    bool saveFailed = false;

    /// A record with the given fields replaced; a list is taken as it is, not copied.
    UserData copyWith(const UserDataChanges &changes) const;

    /// Equal pages and save states, and lists of equal length whose values compare equal
    /// pairwise as doubles.
    bool operator==(const UserData &other) const;
    /// Consistent with operator==.
    size_t hash() const;
};

/// The named arguments of UserData::copyWith: what is not given keeps its value.
struct UserDataChanges {
    std::optional<qint64> page{};
    std::optional<ParaList> para1{};
    std::optional<ParaList> para2{};
    std::optional<bool> saveFailed{};
};

} // namespace kestrow
