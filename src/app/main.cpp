// The display's entry: registers the platform backends, takes the per-user display lock, creates
// the root registry, starts the history and the ship network, mounts MyApp and runs the event loop
// until the window closes or a stop signal arrives. The command line and the configuration are read
// first.
#include "app/qml_modules.h"
#include "app/startup.h"
#include "calibration/user_provider.h"
#include "core/console.h"
#include "core/provider_scope.h"
#include "core/registry.h"
#include "core/ui/fonts.h"
#include "display/display_mode.h"
#include "follow/follow_service.h"
#include "gateway/winch_provider.h"
#include "history/history_service.h"
#include "lifetime/display_lock.h"
#include "lifetime/stop_signals.h"
#include "network/network_service.h"
#include "preferences/sp_util.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QLockFile>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

namespace {

bool hasWindowSystem()
{
    static const QStringList fullScreenPlatforms{"eglfs", "linuxfb", "vkkhrdisplay", "minimalegl"};
    return !fullScreenPlatforms.contains(QGuiApplication::platformName());
}

} // namespace

int main(int argc, char **argv)
{
    kestrow::Config config;
    if (const auto exitStatus = kestrow::readStartup(argc, argv, config))
        return *exitStatus;
    // Names the per-user folder that keeps the calibration table.
    QCoreApplication::setApplicationName(QStringLiteral("kestrow"));
    kestrow::registerBackends();
    // Two displays of one user would save over each other's table.
    bool refused = false;
    const auto lock = kestrow::lockDisplay(kestrow::appDataFolder(), &refused);
    if (refused)
        return 3;

    int toolkitArgc = argc > 0 ? 1 : 0; // the toolkit sees no options either
    QGuiApplication app(toolkitArgc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    kestrow::provideFonts();
    const kestrow::StopSignals stopSignals;

    kestrow::Registry registry;
    kestrow::ProviderScope::setRoot(&registry);
    registry.overrideWith(kestrow::configProvider, [config](kestrow::ProviderRef &) {
        return std::make_unique<kestrow::Config>(config);
    });
    // A follower's entries are fed by the broker; it opens no gateway and publishes nothing.
    if (config.follow.enabled())
        kestrow::installFollow(registry, config);
    // Created first, so that it records from the first gateway line on.
    registry.notifier(kestrow::historyProvider);
    if (config.follow.enabled())
        registry.read(kestrow::followProvider);
    else
        registry.read(kestrow::networkProvider);
    {
        // The stored look comes before the first frame: a white screen at night blinds the watch.
        auto &displayMode = registry.notifier(kestrow::displayModeProvider);
        QEventLoop loading;
        displayMode.whenLoaded([waiting = QPointer<QEventLoop>(&loading)] {
            if (waiting)
                waiting->quit();
        });
        QTimer::singleShot(2000, &loading, &QEventLoop::quit);
        if (!displayMode.isLoaded())
            loading.exec();
    }
    int result = 1;
    {
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml")); // where the static modules keep qmldir
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Kestrow/MyApp.qml")));
        if (engine.rootObjects().isEmpty())
            return 1;
        if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
            window && !hasWindowSystem())
            window->showFullScreen();
        result = QGuiApplication::exec();
    } // the application root leaves first, then the registry is torn down
    registry.teardown();
    kestrow::ProviderScope::setRoot(nullptr);
    return result;
}
