/*
 * Keeps one short note in state and clears it through a single-shot timer; refuseRemoteEdit raises
 * such a note when the configuration has following enabled.
 */
#include "core/note_provider.h"

#include "core/config.h"

namespace kestrow {

const NotifierProvider<NoteNotifier> noteProvider{
    "noteProvider", [](ProviderRef &) { return std::make_unique<NoteNotifier>(); }};

NoteNotifier::NoteNotifier()
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kNoteMs);
    QObject::connect(&m_timer, &QTimer::timeout,
                     [this] { runGuarded([this] { setState(Note{}); }); });
}

void NoteNotifier::show(const QString &text)
{
    // Starting a running timer restarts it, so the previous note's remaining time cannot cut this
    // one short.
    m_timer.start();
    setState(Note{text});
}

bool refuseRemoteEdit(Registry &registry)
{
    if (!registry.read(configProvider).follow.enabled())
        return false;
    registry.notifier(noteProvider).show(QStringLiteral("远程显示不能修改参数"));
    return true;
}

void NoteNotifier::dispose()
{
    // Stopped first, so that no timeout sets the state after disposal.
    m_timer.stop();
    StateNotifier::dispose();
}

} // namespace kestrow
