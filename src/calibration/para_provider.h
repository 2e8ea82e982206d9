#pragma once

#include "calibration/para_data.h"
#include "core/registry.h"
#include "core/state_notifier.h"
#include "keypad/value_editing.h"

#include <QStringList>

#include <functional>

namespace kestrow {

/// The calibration table's rule for a typed value: entry 0 within its load ranges (para1 2 to
/// 100000, para2 5000 to 15000), every other entry any finite value.
ValueValidator calibrationValidator(qint64 index, const QString &field);

/// The parameter editor: selects a group of the calibration table, edits one of its two values
/// with the keypad's keys, and commits the typed value through the UserController.
class AppStateNotifier : public StateNotifier<MyAppState> {
public:
    /// The rule that a committed value of one field of one group must pass.
    using FieldValidators = std::function<ValueValidator(qint64 index, const QString &field)>;

    /// Builds the first record from a one-time read of userProvider. A commit that its field's
    /// validator refuses leaves the table alone and keeps the editing open.
    explicit AppStateNotifier(ProviderRef &ref, FieldValidators validators = &calibrationValidator);

    /// Group 0 with its values from the current table, idle.
    MyAppState build();

    /// Ends any editing, then selects group i modulo 5 (non-negative) with its values.
    void setIndex(qint64 i);
    /// Starts editing "value1" or "value2" from its formatted value, dropping any typed text.
    void startEditing(const QString &field);
    /// Ends editing without touching the table.
    void cancelEditing();
    /// Applies one keypad key ("0".."9", ".", "-", "⌫" or "←", "OK"); ignored while idle. Any
    /// key clears the last refusal.
    void handleKeyInput(const QString &key);

private:
    void _commitInput();

    ProviderRef &m_ref;
    FieldValidators m_validators;
};

/// The registry entry of the parameter editor.
extern const NotifierProvider<AppStateNotifier> appStateProvider;

} // namespace kestrow
