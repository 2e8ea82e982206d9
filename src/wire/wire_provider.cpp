/*
 * Keeps the wire register for the running display and publishes it as WireState. A worker thread
 * does the file work, and its answers return to the event loop as loaded and saved. Changes pass
 * through m_book, whose store queues the register for the worker and whose callback finds the wire
 * in use again. Status frames add to that wire's use, and a one-second tick judges the recording
 * rate and saves the use now and then. A followed notifier has no worker and takes its wire from
 * showFollowed instead.
 */
#include "wire/wire_provider.h"

#include "core/banner_provider.h"
#include "core/clock.h"
#include "core/console.h"
#include "gateway/gateway_taps.h"
#include "preferences/preferences_backend.h"
#include "wire/wire_use.h"

#include <QCoreApplication>
#include <QDateTime>

namespace kestrow {
namespace {

const QString kFileBanner = QStringLiteral("wire:file");
const QString kRateBanner = QStringLiteral("wire:rate");
// The use map grows with every frame of a cast; a minute of it at most is lost to a power cut.
constexpr std::int64_t kUseSaveMs = 60000;

// Each clock is filled in separately, so a caller may supply just one of them.
WireNotifier::Clocks orDefault(WireNotifier::Clocks clocks)
{
    if (!clocks.steadyMs)
        clocks.steadyMs = [] { return clock::steadyMs(); };
    if (!clocks.utcMs)
        clocks.utcMs = [] { return clock::utcMs(); };
    return clocks;
}

} // namespace

const NotifierProvider<WireNotifier> wireProvider{
    "wireProvider",
    [](ProviderRef &ref) { return std::make_unique<WireNotifier>(ref, appDataFolder()); }};

WireNotifier::WireNotifier(ProviderRef &ref, QString folder, Clocks clocks)
    : m_ref(ref)
    , m_clocks(orDefault(std::move(clocks)))
    , m_path(folder.isEmpty() ? QString() : wireFilePath(folder))
    , m_book([this](const WireRegister &next) { return store(next); },
             [this] { return m_clocks.utcMs(); }, [this] { changed(); })
    , m_banners(ref.registry().notifier(bannerProvider))
    , m_context(std::make_unique<QObject>())
{
    initState(WireState{});
    // Frames may arrive before the file has been read; with no current wire yet they feed only the
    // rate.
    m_frames = ref.read(gatewayTapsProvider).statusFrames.add([this](const StatusFrame &frame) {
        onFrame(frame.tension, frame.depth);
    });
    // The link's tap, not its entry: reading the entry would open the gateway before the
    // history that creates the register has joined the taps.
    m_link = ref.read(gatewayTapsProvider).linkChanges.add([this](const LinkState &link) {
        m_rate.setLive(link.isLive(), m_clocks.steadyMs());
    });
    m_tick.setInterval(1000);
    QObject::connect(&m_tick, &QTimer::timeout, &m_tick,
                     [this] { runGuarded([this] { tick(); }); });
    m_tick.start();
    // This path makes no worker. The register stays held back, so store refuses before it would
    // reach the null m_worker.
    if (m_path.isEmpty()) {
        // Start-up has said already that there is no data folder; changes say it again.
        m_readError = QStringLiteral("no per-user data folder");
        publish();
        return;
    }
    const QString path = m_path;
    QObject *context = m_context.get();
    m_worker = std::make_unique<WorkerThread<Inbox>>(
        "wire writer", std::chrono::milliseconds(0),
        WorkerThread<Inbox>::Hooks{
            [](const Inbox &inbox) { return inbox.load || inbox.save.has_value(); },
            // The answers land on the event loop through the context, which goes only after
            // the thread has been joined.
            [this, path, context](Inbox &taken, bool) {
                // Reading comes first, so a batch holding both would see the old file before
                // replacing it.
                if (taken.load) {
                    QMetaObject::invokeMethod(
                        context,
                        [this, content = readWireFile(path)]() mutable {
                            runGuarded([&] { loaded(std::move(content)); });
                        },
                        Qt::QueuedConnection);
                }
                if (taken.save) {
                    QMetaObject::invokeMethod(
                        context,
                        [this, error = writeWireFile(path, *taken.save)] {
                            runGuarded([&] { saved(error); });
                        },
                        Qt::QueuedConnection);
                }
            },
            {},
            {},
            {}});
    m_worker->start();
    m_worker->fill([](Inbox &inbox) {
        inbox.load = true;
        return true;
    });
}

// A follower's book refuses each change through its store, so its register stays as it is. The
// timer is not started and no tap is joined.
WireNotifier::WireNotifier(ProviderRef &ref, Followed)
    : m_ref(ref)
    , m_clocks(orDefault({}))
    , m_book([](const WireRegister &) { return QStringLiteral("远程显示不能修改钢缆"); },
             [] { return clock::utcMs(); })
    , m_banners(ref.registry().notifier(bannerProvider))
    , m_followed(true)
{
    WireState loaded;
    loaded.loaded = true;
    initState(loaded);
}

void WireNotifier::showFollowed(bool online, std::optional<WireInUse> wire,
                                std::optional<RecordingShortfall> recordingShort)
{
    if (!m_followed)
        return;
    WireState next = state();
    if (online) {
        // Judged afresh by this display's clock. The due day itself still counts as in time: a
        // test due on 10 May is overdue from 11 May, UTC.
        if (wire && wire->testDue) {
            const QDate today = QDateTime::fromMSecsSinceEpoch(m_clocks.utcMs(), Qt::UTC).date();
            wire->testOverdue = today > *wire->testDue;
        }
        next.inUse = std::move(wire);
    }
    // Going offline keeps the last wire on show but drops the rate warning, which needs a live
    // source.
    next.recordingShort = online && next.inUse ? recordingShort : std::nullopt;
    showRecordingWarning(next.recordingShort);
    setState(std::move(next));
}

WireNotifier::~WireNotifier()
{
    dispose();
}

// The order matters: the timer and taps stop first so that no new use arrives, then unsaved use is
// queued, then the worker is stopped.
void WireNotifier::dispose()
{
    m_tick.stop();
    m_frames.cancel();
    m_link.cancel();
    if (m_worker) {
        if (m_useDirty && !m_heldBack)
            saveNow();
        m_worker->stop(); // the last write reaches the disk before the display ends
        m_worker.reset();
    }
    // Destroying the context discards answers still queued for it, whose lambdas hold this object.
    m_context.reset();
    StateNotifier::dispose();
}

// An empty answer means queued, not yet on disk; a write that fails later is reported through
// saved. The inbox has one place for a register, so a newer one replaces one not yet taken, and
// nothing is lost as each is complete.
QString WireNotifier::store(const WireRegister &next)
{
    if (m_heldBack)
        return m_readError.isEmpty()
                   ? QStringLiteral("钢缆登记尚未读入，请稍候")
                   : QStringLiteral("钢缆登记文件无法读取，未作修改：") + m_readError;
    m_worker->fill([&next](Inbox &inbox) {
        inbox.save = next;
        return true;
    });
    return {};
}

void WireNotifier::saveNow()
{
    if (m_heldBack || !m_worker)
        return;
    m_useDirty = false;
    m_lastUseSave = m_clocks.steadyMs();
    m_worker->fill([this](Inbox &inbox) {
        inbox.save = m_book.reg();
        return true;
    });
}

void WireNotifier::loaded(WireFileContent content)
{
    if (!content.error.isEmpty()) {
        // Never overwritten: the technician mends or moves it, and restarts the display.
        m_readError = content.error;
        console::writeLine(
            QStringLiteral("Wire register: %1; changes held back").arg(content.error));
        showFileBanner();
        publish();
        return;
    }
    // Cleared before changed runs, because publish derives "loaded" from it. Loading bypasses the
    // book's callback, so changed has to be called by hand to find the wire in use.
    m_heldBack = false;
    m_book.load(std::move(content.reg));
    changed();
}

void WireNotifier::saved(const QString &error)
{
    // Only a change of outcome is reported, so a disk that keeps failing with the same error gives
    // one console line and not one per save.
    if (error == m_saveError)
        return;
    if (error.isEmpty())
        console::writeLine(QStringLiteral("Wire register: saved again"));
    else
        console::writeLine(QStringLiteral("Wire register: cannot save: %1").arg(error));
    m_saveError = error;
    showFileBanner();
    publish();
}

void WireNotifier::showFileBanner()
{
    if (m_readError.isEmpty() && m_saveError.isEmpty())
        m_banners.hide(kFileBanner);
    else
        m_banners.show(kFileBanner, QStringLiteral("钢缆登记未保存"), bannerOrder::save);
}

// m_current points into the book's register, which is replaced by each change, so it must be
// looked up again here before another frame uses it.
void WireNotifier::changed()
{
    ++m_revision;
    Wire *current = m_book.live().find(m_book.reg().inUse);
    if (current != m_current)
        m_havePayout = false; // a new wire starts its map from the next frame
    m_current = current;
    publish();
}

// Use is recorded between two payouts, so the first frame for a wire only sets the starting point.
// With depths 100 and then 103, the second frame records the stretch moved from 100 to 103.
void WireNotifier::onFrame(double tension, double depth)
{
    m_rate.frame(m_clocks.steadyMs());
    if (m_current && m_havePayout) {
        recordUse(m_current->use, m_current->length, m_lastPayout, depth, tension,
                  safeWorkingLoad(*m_current));
        m_useDirty = true;
    }
    m_lastPayout = depth;
    // Without a wire the depth is noted but not counted as a start.
    m_havePayout = m_current != nullptr;
}

void WireNotifier::tick()
{
    const std::int64_t now = m_clocks.steadyMs();
    const double needed = m_current ? requiredRecordingHz(m_current->factor) : 0;
    m_rate.evaluate(now, needed);
    m_shortfall.reset();
    if (m_rate.warning())
        m_shortfall = recordingShortfall(m_rate.shownRate(), needed);
    // Must come before publish, as the banner is hidden by comparing with the state published
    // last.
    showRecordingWarning(m_shortfall);
    // With the last save at 10000 ms, the first tick from 70000 ms on saves again, provided frames
    // have added use since.
    if (m_useDirty && now - m_lastUseSave >= kUseSaveMs)
        saveNow();
    publish();
}

void WireNotifier::showRecordingWarning(const std::optional<RecordingShortfall> &shortfall)
{
    if (shortfall) {
        Banner banner;
        banner.id = kRateBanner;
        banner.text = recordingRateText(shortfall->rate, shortfall->needed);
        banner.order = bannerOrder::warning;
        banner.kind = BannerKind::Warning;
        // Showing repeats on each call with a shortfall, which keeps the figures in the text
        // current.
        m_banners.show(std::move(banner));
    } else if (state().recordingShort) {
        m_banners.hide(kRateBanner);
    }
}

void WireNotifier::publish()
{
    WireState next;
    // True once reading has ended, even in failure, so a file that cannot be used does not look
    // like one still being read.
    next.loaded = !m_heldBack || !m_readError.isEmpty();
    if (m_current) {
        const QDate today = QDateTime::fromMSecsSinceEpoch(m_clocks.utcMs(), Qt::UTC).date();
        next.inUse = wireInUse(*m_current, today);
    }
    // A read error goes before a save error, since it is what holds all changes back.
    next.fileProblem = !m_readError.isEmpty() ? m_readError : m_saveError;
    next.revision = m_revision;
    next.recordingShort = m_shortfall;
    setState(std::move(next));
}

} // namespace kestrow
