/*
 * Makes a changed copy of the parameter editor's record and leaves the original untouched.
 */
#include "calibration/para_data.h"

namespace kestrow {

MyAppState MyAppState::copyWith(const MyAppStateChanges &changes) const
{
    // A given value wins even when it is 0 or an empty string, so passing QString() clears a
    // field.
    return MyAppState{changes.index.value_or(index),
                      changes.value1.value_or(value1),
                      changes.value2.value_or(value2),
                      changes.title.value_or(title),
                      changes.name1.value_or(name1),
                      changes.name2.value_or(name2),
                      changes.editingField.value_or(editingField),
                      changes.tempInput.value_or(tempInput),
                      changes.refusal.value_or(refusal)};
}

} // namespace kestrow
