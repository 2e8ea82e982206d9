/*
 * Mirrors the editor's record for QML and passes taps on to the notifier. Each published record
 * replaces m_state, and changed() makes the bindings read the getters again, so a tap's effect
 * comes back through the watch. Opening the keypad and committing go through runAsTechnician,
 * while changing groups, cancelling and typing other keys do not.
 */
#include "calibration/ui/para_page.h"

#include "access/access_service.h"
#include "calibration/para_provider.h"
#include "core/constants.h"
#include "core/note_provider.h"
#include "core/provider_scope.h"

namespace kestrow {

ParameterEditor::ParameterEditor(QObject *parent)
    : QObject(parent)
{
    Registry &registry = ProviderScope::root();
    // Gives the getters a record to show before any change is published.
    m_state = registry.read(appStateProvider);
    m_watch = registry.watch(appStateProvider, [this](const MyAppState &state) {
        // Stored before the signal, because bindings call the getters while it is being emitted.
        m_state = state;
        emit changed();
    });
}

QString ParameterEditor::value1Text() const
{
    // The box being edited shows the raw text, so a half-typed number is not reformatted.
    return m_state.editingField == QLatin1String("value1") ? m_state.tempInput
                                                           : format(m_state.value1);
}

QString ParameterEditor::value2Text() const
{
    return m_state.editingField == QLatin1String("value2") ? m_state.tempInput
                                                           : format(m_state.value2);
}

QString ParameterEditor::refusal1() const
{
    return m_state.editingField == QLatin1String("value1") ? m_state.refusal : QString();
}

QString ParameterEditor::refusal2() const
{
    return m_state.editingField == QLatin1String("value2") ? m_state.refusal : QString();
}

QStringList ParameterEditor::keys() const
{
    return keypadKeys();
}

void ParameterEditor::previousGroup()
{
    // From group 0 this passes -1, which setIndex wraps to group 4.
    ProviderScope::root().notifier(appStateProvider).setIndex(m_state.index - 1);
}

void ParameterEditor::nextGroup()
{
    ProviderScope::root().notifier(appStateProvider).setIndex(m_state.index + 1);
}

void ParameterEditor::edit(const QString &field)
{
    // A follower refuses; a locked table asks for a technician first and then opens the keypad.
    runAsTechnician(ProviderScope::root(), [field] {
        // Captures the field name but not this object, so a login in between does not tie the call
        // to the page's lifetime.
        ProviderScope::root().notifier(appStateProvider).startEditing(field);
    });
}

void ParameterEditor::cancel()
{
    ProviderScope::root().notifier(appStateProvider).cancelEditing();
}

void ParameterEditor::key(const QString &label)
{
    if (label == QLatin1String("OK")) {
        // A technician who idled out mid-edit logs in again before the value is committed.
        runAsTechnician(ProviderScope::root(), [label] {
            ProviderScope::root().notifier(appStateProvider).handleKeyInput(label);
        });
        return;
    }
    ProviderScope::root().notifier(appStateProvider).handleKeyInput(label);
}

} // namespace kestrow
