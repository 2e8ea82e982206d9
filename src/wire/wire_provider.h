#pragma once

#include "core/registry.h"
#include "core/state_notifier.h"
#include "core/worker_thread.h"
#include "wire/recording_rate.h"
#include "wire/wire_book.h"
#include "wire/wire_file.h"
#include "wire/wire_state.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kestrow {

class BannerNotifier;

/// Holds the wire register for the display: reads wires.json off the event loop, changes it
/// only through its WireBook (book()), writes every change atomically on its own thread, keeps
/// the wire in use's use map from the status frames (written once a minute and at the end),
/// and watches the recording rate its factor of safety asks for.
class WireNotifier : public StateNotifier<WireState> {
public:
    struct Clocks {
        std::function<std::int64_t()> steadyMs;
        std::function<std::int64_t()> utcMs;
    };

    /// folder: where wires.json lives (beside preferences.json); empty: no register at all.
    WireNotifier(ProviderRef &ref, QString folder, Clocks clocks = {});

    /// The register of a display that follows another: no file and no frames, only the
    /// followed display's wire in use (showFollowed), so that the gauge shows the same marks
    /// and texts. Changes are refused.
    struct Followed {};
    WireNotifier(ProviderRef &ref, Followed);

    /// What the followed display's state says: its wire in use, or none (its test judged
    /// overdue by this display's date), and its recording rate's warning. Only on a Followed
    /// register. A leader gone offline keeps its wire's marks and takes the warning down: a
    /// leader that has gone records nothing to warn of.
    void showFollowed(bool online, std::optional<WireInUse> wire,
                      std::optional<RecordingShortfall> recordingShort);
    ~WireNotifier() override;

    /// The one way to change the register (install, use, unuse, cut, test, retire).
    WireBook &book() { return m_book; }
    const WireRegister &reg() const { return m_book.reg(); }

    /// The payout of the last status frame (the depth reading, in m).
    double lastPayout() const { return m_lastPayout; }

    /// What the 1 s timer runs; tests call it with their clocks moved on.
    void tick();
    /// Queues the register's write now (the use map included).
    void saveNow();

    void dispose() override;

private:
    /// Shows, updates or takes down the recording rate's warning; called before the state that
    /// carries the same shortfall is set.
    void showRecordingWarning(const std::optional<RecordingShortfall> &shortfall);

    struct Inbox {
        bool load = false;
        std::optional<WireRegister> save;
    };

    void onFrame(double tension, double depth);
    void loaded(WireFileContent content);
    void saved(const QString &error);
    void changed();
    void publish();
    QString store(const WireRegister &next);
    void showFileBanner();

    ProviderRef &m_ref;
    Clocks m_clocks;
    QString m_path;
    WireBook m_book;
    BannerNotifier &m_banners;
    Wire *m_current = nullptr; // the wire in use, inside the book's register
    double m_lastPayout = 0;
    bool m_havePayout = false;
    bool m_useDirty = false;
    std::int64_t m_lastUseSave = 0;
    bool m_heldBack = true; // until the file has been read, and for ever if it cannot be
    bool m_followed = false;
    QString m_readError;
    QString m_saveError;
    RecordingRate m_rate;
    std::optional<RecordingShortfall> m_shortfall; // as judged by the last tick
    int m_revision = 0;
    QTimer m_tick;
    Subscription m_frames;
    Subscription m_link;
    std::unique_ptr<QObject> m_context; // where the writer's answers land
    std::unique_ptr<WorkerThread<Inbox>> m_worker;
};

/// The registry entry of the register, in the per-user data folder.
extern const NotifierProvider<WireNotifier> wireProvider;

} // namespace kestrow
