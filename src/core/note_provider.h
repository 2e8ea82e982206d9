#pragma once

#include "core/registry.h"
#include "core/state_notifier.h"

#include <QString>
#include <QTimer>

namespace kestrow {

/// The short note under the banner stack that answers a tap the display does not act on
/// ("请在绞车显示屏确认"). Empty while none shows.
struct Note {
    QString text;
    bool operator==(const Note &) const = default;
};

/// Shows one note at a time for kNoteMs; a new note replaces the shown one and starts its time
/// again.
class NoteNotifier : public StateNotifier<Note> {
public:
    static constexpr int kNoteMs = 3000;

    NoteNotifier();
    void show(const QString &text);
    void dispose() override;

private:
    QTimer m_timer;
};

extern const NotifierProvider<NoteNotifier> noteProvider;

/// True on a display that follows another's winch, where nothing is edited: it then shows the
/// note "远程显示不能修改参数", and the caller does nothing else.
bool refuseRemoteEdit(Registry &registry);

} // namespace kestrow
