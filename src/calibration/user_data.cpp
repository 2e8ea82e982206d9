/*
 * Copies, compares and hashes calibration records, treating their shared lists by content, not by
 * address.
 */
#include "calibration/user_data.h"

#include <QHashFunctions>

namespace kestrow {
namespace {

bool sameValues(const ParaList &a, const ParaList &b)
{
    if (a == b) // one list, even one holding NaN, equals itself
        return true;
    if (!a || !b)
        return false;
    // NaN differs from itself, so two separate lists that hold it at the same index are unequal.
    return *a == *b;
}

size_t listHash(const ParaList &list, size_t seed)
{
    // qHash(double) gives 0.0 and -0.0, which compare equal, the same hash.
    return list ? qHashRange(list->begin(), list->end(), seed) : seed;
}

} // namespace

ParaList zeroParaList()
{
    // Created on the first call and then shared, so untouched records compare equal by pointer
    // alone.
    static const ParaList zeros =
        std::make_shared<const std::vector<double>>(static_cast<size_t>(kParaCount), 0.0);
    return zeros;
}

UserData UserData::copyWith(const UserDataChanges &changes) const
{
    return UserData{changes.page.value_or(page), changes.para1.value_or(para1),
                    changes.para2.value_or(para2), changes.saveFailed.value_or(saveFailed)};
}

bool UserData::operator==(const UserData &other) const
{
    if (this == &other)
        return true;
    return page == other.page && saveFailed == other.saveFailed && sameValues(para1, other.para1) &&
           sameValues(para2, other.para2);
}

size_t UserData::hash() const
{
    // The different seeds keep para1 and para2 apart, so swapping two unequal lists normally
    // changes the hash.
    return qHashMulti(0, page, saveFailed, listHash(para1, 1), listHash(para2, 2));
}

} // namespace kestrow
