#pragma once

#include "models/para_data.h"
#include "providers/registry.h"
#include "providers/state_notifier.h"

#include <QStringList>

namespace kestrow {

/// The parameter editor: selects a group of the calibration table, edits one of its two values
/// with the keypad's keys, and commits the typed value through the UserController.
class AppStateNotifier : public StateNotifier<MyAppState> {
public:
    /// Builds the first record from a one-time read of userProvider.
    explicit AppStateNotifier(ProviderRef &ref);

    /// Group 0 with its values from the current table, idle.
    MyAppState build();

    /// Ends any editing, then selects group i modulo 5 (non-negative) with its values.
    void setIndex(qint64 i);
    /// Starts editing "value1" or "value2" from its formatted value, dropping any typed text.
    void startEditing(const QString &field);
    /// Ends editing without touching the table.
    void cancelEditing();
    /// Applies one keypad key ("0".."9", ".", "-", "⌫" or "←", "OK"); ignored while idle.
    void handleKeyInput(const QString &key);

private:
    void _commitInput();

    ProviderRef &m_ref;
};

/// The registry entry of the parameter editor.
extern const NotifierProvider<AppStateNotifier> appStateProvider;

/// The keypad's keys in their order on the pad: "1".."9", "0", ".", "-", "⌫", "OK".
const QStringList &keypadKeys();

} // namespace kestrow
