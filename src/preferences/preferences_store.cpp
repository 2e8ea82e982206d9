/*
 * Holds a JSON object in memory on the event loop and mirrors it to a file through one writer
 * thread. Opening queues a read there and posts the result back, where it becomes the values in
 * memory. A set changes memory, joins the current batch and schedules one flush, which snapshots
 * the whole object. One write is under way at a time; later batches wait behind a single newest
 * snapshot. The queued jobs carry copies and a weak pointer, which is locked on the event loop, so
 * a late answer does nothing once the store is gone.
 */
#include "preferences/preferences_store.h"

#include "core/console.h"
#include "preferences/preferences_file.h"
#include "preferences/preferences_value.h"

#include <QCoreApplication>

namespace kestrow {
namespace {

using Json = nlohmann::ordered_json;

// A function-local static is built on first use, so the order in which globals are initialised
// doesn't matter.
QString &backendPathSlot()
{
    static QString path;
    return path;
}

QString &backendFailureSlot()
{
    static QString reason;
    return reason;
}

[[noreturn]] void throwTypeError(const QString &key, const Json &stored, const char *wanted)
{
    throw PreferencesTypeError(QStringLiteral("preference \"%1\" holds %2, not %3")
                                   .arg(key, describeStored(stored), QLatin1String(wanted))
                                   .toStdString());
}

template<class Function>
void postToEventLoop(Function function)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(function),
                              Qt::QueuedConnection);
}

} // namespace

void PreferencesStore::setBackendPath(const QString &filePath)
{
    backendPathSlot() = filePath;
    backendFailureSlot().clear();
}

// Each setter clears the other's slot, so a path and a failure reason never stand side by side.
void PreferencesStore::setBackendFailure(const QString &reason)
{
    backendPathSlot().clear();
    backendFailureSlot() = reason;
}

QString PreferencesStore::backendPath()
{
    return backendPathSlot();
}

std::shared_ptr<PreferencesStore> PreferencesStore::open(Opened done)
{
    const QString path = backendPath();
    if (path.isEmpty()) {
        const QString reason = backendFailureSlot().isEmpty()
                                   ? QStringLiteral("no preferences backend is registered")
                                   : backendFailureSlot();
        // Posted rather than called, so that the caller has open's return value before done runs.
        postToEventLoop([done = std::move(done), reason] { done(nullptr, reason); });
        return nullptr;
    }
    // The constructor is private, which rules out make_shared. The shared_ptr must exist before
    // weak_from_this is used.
    std::shared_ptr<PreferencesStore> store(new PreferencesStore(path));
    store->m_opened = std::move(done);
    // The read goes through the writer's queue, so it comes before any write.
    store->toWriter([path, weak = std::weak_ptr<PreferencesStore>(store)] {
        removeLeftoverTemporaries(path);
        // Shared rather than captured by value: the captures of a non-mutable lambda are const,
        // and moving the entries out would then copy them.
        auto content = std::make_shared<PreferencesFileContent>(readPreferencesFile(path));
        postToEventLoop([weak, content] {
            if (auto self = weak.lock())
                self->finishOpen(content->error, std::move(content->entries));
        });
    });
    return store;
}

PreferencesStore::PreferencesStore(QString path)
    : m_path(std::move(path))
    , m_writer("prefs writer", std::chrono::milliseconds(0),
               {.ready = [](const Jobs &jobs) { return !jobs.empty(); },
                .work =
                    [](Jobs &jobs, bool) {
                        for (auto &job : jobs)
                            job();
                    },
                .begin = {},
                .end = {},
                .fresh = {}})
{
    m_writer.start();
}

PreferencesStore::~PreferencesStore()
{
    // A batch not yet dispatched supersedes a waiting snapshot, because m_values holds the changes
    // of both.
    if (m_batch) {
        m_pendingSnapshot = std::make_shared<const Json>(m_values);
        m_pendingPromises.push_back(std::move(*m_batch));
    }
    // The writer finishes every job it holds, the write under way included, before it ends.
    m_writer.stop();
    // Written only after the writer has stopped; otherwise an older write under way could land
    // last and replace the newer content.
    if (m_pendingSnapshot) {
        const QString error = writePreferencesFile(
            m_path, m_pendingSnapshot->dump(2, ' ', false, Json::error_handler_t::replace));
        if (!error.isEmpty())
            console::reportUnhandled(error);
    }
    // finishWrite can't reach a store being destroyed, as its weak pointer no longer locks, so the
    // promises left to it are finished here.
    for (auto *promises : {&m_inFlightPromises, &m_pendingPromises}) {
        for (auto &promise : *promises)
            promise.finish();
    }
}

std::optional<double> PreferencesStore::getDouble(const QString &key) const
{
    const auto it = m_values.find(key.toStdString());
    if (it == m_values.end())
        return std::nullopt;
    if (auto value = decodeDouble(*it))
        return value;
    // An integer gets here only when no double equals it: 9007199254740993 turns into
    // 9007199254740992 as a double, so decodeDouble returns nothing. 1500 has returned as 1500.0
    // above.
    if (it->is_number_integer() || it->is_number_unsigned()) {
        throw PreferencesTypeError(
            QStringLiteral("preference \"%1\" holds the integer %2, which no "
                           "double holds exactly")
                .arg(key, QString::fromStdString(it->dump()))
                .toStdString());
    }
    throwTypeError(key, *it, "a double");
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const
{
    const auto it = m_values.find(key.toStdString());
    if (it == m_values.end())
        return std::nullopt;
    // A JSON null is a value of another type and throws; only a missing key reads as nothing.
    if (it->is_boolean())
        return it->get<bool>();
    throwTypeError(key, *it, "a boolean");
}

std::optional<QString> PreferencesStore::getString(const QString &key) const
{
    const auto it = m_values.find(key.toStdString());
    if (it == m_values.end())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    throwTypeError(key, *it, "a text");
}

QFuture<void> PreferencesStore::setDouble(const QString &key, double value)
{
    return set(key, encodeDouble(value));
}

QFuture<void> PreferencesStore::setBool(const QString &key, bool value)
{
    return set(key, Json(value));
}

QFuture<void> PreferencesStore::setString(const QString &key, const QString &value)
{
    return set(key, Json(value.toStdString()));
}

QFuture<void> PreferencesStore::set(const QString &key, Json value)
{
    m_values[key.toStdString()] = std::move(value);
    // The sets made until the next dispatch share this promise, so their futures finish together.
    if (!m_batch) {
        m_batch.emplace();
        m_batch->start();
    }
    // One file write per event-loop turn, however many keys the turn sets.
    if (!m_flushScheduled) {
        // The flag stays set when dispatchPending is called directly. The call already posted then
        // finds no batch and returns, or takes the sets made since.
        m_flushScheduled = true;
        postToEventLoop([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->m_flushScheduled = false;
                self->dispatchPending();
            }
        });
    }
    return m_batch->future();
}

void PreferencesStore::dispatchPending()
{
    if (!m_batch)
        return;
    // Only the newest snapshot matters: it replaces one that the writer hasn't taken yet.
    m_pendingSnapshot = std::make_shared<const Json>(m_values);
    // Promises pile up while the snapshot is replaced: if batches A and B both wait behind a
    // write, the one write of B's snapshot, which includes A's changes, completes both.
    m_pendingPromises.push_back(std::move(*m_batch));
    // Moving from the promise leaves the optional engaged; without the reset the next set would
    // join an emptied promise.
    m_batch.reset();
    startNextWrite();
}

void PreferencesStore::finishOpen(const QString &error, Json entries)
{
    const Opened done = std::exchange(m_opened, nullptr);
    if (!error.isEmpty()) {
        done(nullptr, error);
        return;
    }
    // This replaces the whole object, so nothing may be set on the store before done hands it
    // over.
    m_values = std::move(entries);
    done(shared_from_this(), {});
}

void PreferencesStore::startNextWrite()
{
    // Runs after a dispatch and again after a finished write. Batches dispatched on three turns
    // during one slow write thus cost one more write, not three.
    if (m_writeInFlight || !m_pendingSnapshot)
        return;
    m_writeInFlight = true;
    m_inFlightPromises = std::exchange(m_pendingPromises, {});
    toWriter([path = m_path, snapshot = std::exchange(m_pendingSnapshot, nullptr),
              weak = weak_from_this()] {
        // The replace handler substitutes U+FFFD for invalid UTF-8, where the default handler
        // would throw on the writer thread.
        const QString error = writePreferencesFile(
            path, snapshot->dump(2, ' ', false, Json::error_handler_t::replace));
        postToEventLoop([weak, error] {
            if (auto self = weak.lock())
                self->finishWrite(error);
        });
    });
}

void PreferencesStore::toWriter(std::function<void()> job)
{
    m_writer.fill([&job](Jobs &jobs) {
        jobs.push_back(std::move(job));
        return true;
    });
}

void PreferencesStore::finishWrite(const QString &error)
{
    m_writeInFlight = false;
    ++m_finishedWrites;
    // Taken out first: finishing a promise can run a continuation that calls dispatchPending,
    // which may start the next write and fill m_inFlightPromises again.
    auto promises = std::exchange(m_inFlightPromises, {});
    if (!error.isEmpty())
        console::reportUnhandled(error);
    for (auto &promise : promises) {
        if (!error.isEmpty())
            promise.setException(std::make_exception_ptr(std::runtime_error(error.toStdString())));
        promise.finish();
    }
    // A failed write isn't repeated, but memory keeps its values and the next snapshot carries
    // them.
    startNextWrite();
}

std::unique_ptr<QFutureWatcher<void>> watchWrite(const QFuture<void> &written,
                                                 std::function<void(bool failed)> done)
{
    auto watcher = std::make_unique<QFutureWatcher<void>>();
    QFutureWatcher<void> *watch = watcher.get();
    QObject::connect(watch, &QFutureWatcherBase::finished, watch, [watch, done = std::move(done)] {
        bool failed = false;
        try {
            // The write has already ended, so this doesn't block; it is called to rethrow the
            // exception that finishWrite stored.
            watch->future().waitForFinished();
        } catch (const std::exception &) {
            failed = true;
        }
        done(failed);
    });
    // Set after connecting, so that a write that has already ended is still signalled to the
    // handler.
    watch->setFuture(written);
    return watcher;
}

} // namespace kestrow
