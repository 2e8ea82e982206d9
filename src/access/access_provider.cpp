// The access entry and the two calls every page uses: run an operation as a technician, and
// record an audit row.
#include "access/access_service.h"

#include "calibration/calibration_trail.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/constants.h"
#include "core/note_provider.h"
#include "preferences/preferences_store.h"

#include <QFileInfo>

namespace kestrow {

// Holds the two clock functions and not their readings, so each call through them gives the time
// at that moment.
const ValueProvider<AccessClocks> accessClocksProvider{
    "accessClocksProvider", [](ProviderRef &) {
        return std::make_unique<AccessClocks>(AccessClocks{clock::utcMs, clock::steadyMs});
    }};

const NotifierProvider<AccessNotifier> accessProvider{
    "accessProvider", [](ProviderRef &ref) {
        const Config &config = ref.read(configProvider);
        const AccessClocks &clocks = ref.read(accessClocksProvider);
        AccessNotifier::Options options;
        // Beside preferences.json; without a preferences folder nothing opens.
        const QString preferences = PreferencesStore::backendPath();
        // Keeps the folder and drops the file name: /a/b/preferences.json gives /a/b.
        options.folder = preferences.isEmpty() ? QString() : QFileInfo(preferences).absolutePath();
        options.limits = AccessLimits{config.access.idleLogoutS, config.access.maxFailures,
                                      config.access.lockoutS};
        options.utcMs = clocks.utcMs;
        options.steadyMs = clocks.steadyMs;
        options.trail = &ref.read(auditTrailProvider);
        auto access = std::make_unique<AccessNotifier>(std::move(options));
        // onIdleLogout runs long after this function has returned, so it captures the registry,
        // which must outlive the notifier, and looks up the note entry when it fires.
        Registry &registry = ref.registry();
        access->onIdleLogout = [&registry] {
            registry.notifier(noteProvider).show(QStringLiteral("已自动退出"));
        };
        // A follower's table is the leader's, changed there and audited there.
        if (!config.follow.enabled()) {
            // The pointer stays good after access is returned below, since moving the unique_ptr
            // does not move the notifier.
            AccessNotifier *raw = access.get();
            auto commits = std::make_shared<Subscription>(
                ref.read(calibrationTrailProvider)
                    .commits.add([raw](int list, int index, double old, double value) {
                        // A commit at list 2, index 5 is audited as para2_5.
                        raw->record(QStringLiteral("calibration"),
                                    QStringLiteral("para%1_%2").arg(list).arg(index), format(old),
                                    format(value));
                    }));
            // The callback's copy of the shared pointer keeps the subscription until disposal;
            // cancelling it then keeps a later commit from reaching the notifier through raw.
            ref.onDispose([commits] { commits->cancel(); });
        }
        return access;
    }};

void runAsTechnician(Registry &registry, std::function<void()> operation)
{
    if (refuseRemoteEdit(registry))
        return; // a follower never logs in
    registry.notifier(accessProvider).runAsTechnician(std::move(operation));
}

// The row's user and role come from the login state at the time of the call, so call this while
// the person who made the change is still logged in.
void recordAudit(Registry &registry, const QString &action, const QString &target,
                 const QString &oldValue, const QString &newValue)
{
    registry.notifier(accessProvider).record(action, target, oldValue, newValue);
}

} // namespace kestrow
