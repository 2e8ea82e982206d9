/*
 * Shares one store handle among its callers: the first init starts the open, and further calls
 * join its waiting list until finishInit answers them together. A failed open leaves no handle, so
 * a later init tries again.
 */
#include "preferences/sp_util.h"

#include "preferences/preferences_store.h"

#include <QCoreApplication>

namespace kestrow {
namespace {
const QString kInitializedKey = QStringLiteral("initialized");
} // namespace

std::shared_ptr<PreferencesStore> SPUtil::_prefs;
std::vector<std::function<void(const QString &)>> SPUtil::s_waiting;
std::shared_ptr<PreferencesStore> SPUtil::s_opening;
int SPUtil::s_generation = 0;

void SPUtil::init(std::function<void(const QString &error)> done)
{
    if (_prefs) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = std::move(done)] { done({}); },
            Qt::QueuedConnection);
        return;
    }
    s_waiting.push_back(std::move(done));
    if (s_opening)
        return;
    static bool releaseAtExit = false;
    if (!releaseAtExit) {
        // Pending writes must reach the file while the event loop's application still exists.
        qAddPostRoutine(&SPUtil::release);
        releaseAtExit = true;
    }
    s_opening = PreferencesStore::open(
        [generation = s_generation](std::shared_ptr<PreferencesStore> store, QString error) {
            // release raises the number, so an answer posted before it, say for 0 when the number
            // is now 1, can't reach callers waiting on a newer open.
            if (generation == s_generation)
                finishInit(std::move(store), error);
        });
}

void SPUtil::finishInit(std::shared_ptr<PreferencesStore> store, const QString &error)
{
    s_opening.reset();
    _prefs = std::move(store);
    // The list is emptied before the calls, so a callback may call init again without changing the
    // vector being walked.
    for (const auto &done : std::exchange(s_waiting, {}))
        done(error);
}

bool SPUtil::getBool()
{
    if (!_prefs)
        return false;
    return _prefs->getBool(kInitializedKey).value_or(false);
}

QFuture<void> SPUtil::setBool()
{
    if (!_prefs)
        return {};
    return _prefs->setBool(kInitializedKey, true);
}

PreferencesStore *SPUtil::prefs()
{
    return _prefs.get();
}

void SPUtil::release()
{
    ++s_generation;
    s_opening.reset();
    s_waiting.clear();
    _prefs.reset();
}

} // namespace kestrow
