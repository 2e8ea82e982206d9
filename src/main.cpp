// The display's entry: registers the platform backends, takes the per-user display lock, creates
// the root registry, starts the history, mounts MyApp and runs the event loop until the window
// closes or a stop signal arrives. It takes no command line and reads no configuration.
#include "history/history_service.h"
#include "providers/provider_scope.h"
#include "providers/registry.h"
#include "providers/user_provider.h"
#include "providers/winch_provider.h"
#include "services/console.h"
#include "services/display_lock.h"
#include "services/fonts.h"
#include "services/sp_util.h"
#include "services/stop_signals.h"

#include <QGuiApplication>
#include <QLockFile>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(KestrowPlugin)
Q_IMPORT_QML_PLUGIN(Kestrow_WidgetsPlugin)

namespace {

bool hasWindowSystem()
{
    static const QStringList fullScreenPlatforms{"eglfs", "linuxfb", "vkkhrdisplay", "minimalegl"};
    return !fullScreenPlatforms.contains(QGuiApplication::platformName());
}

// The history records what the gateway sends and what the operator commits; created at
// start-up so that it is recording before the first line arrives.
void tapIntoHistory(kestrow::HistoryService &history)
{
    using kestrow::systemUtcMs;
    kestrow::setGatewayTaps(
        {[&history](std::string_view line) { history.recordRawLine(systemUtcMs(), line); },
         [&history](double speed, double tension, double depth) {
             history.recordFrame(systemUtcMs(), speed, tension, depth);
         },
         [&history, last = std::optional<kestrow::LinkState::Kind>()](
             const kestrow::LinkState &state) mutable {
             using Kind = kestrow::LinkState::Kind;
             if (last == state.kind) // the seconds of a silence count on; the kind is the change
                 return;
             last = state.kind;
             history.recordLinkState(state.kind == Kind::Live      ? QStringLiteral("live")
                                     : state.kind == Kind::Waiting ? QStringLiteral("waiting")
                                     : state.kind == Kind::Silent  ? QStringLiteral("silent")
                                                                  : QStringLiteral("disconnected"));
         }});
    kestrow::setCalibrationObserver([&history](int list, int index, double old, double value) {
        history.recordCalibration(systemUtcMs(), list, index, old, value);
    });
}

} // namespace

int main(int argc, char **argv)
{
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
    tapIntoHistory(registry.notifier(kestrow::historyProvider));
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
    kestrow::setGatewayTaps({});
    kestrow::setCalibrationObserver({});
    kestrow::ProviderScope::setRoot(nullptr);
    return result;
}
