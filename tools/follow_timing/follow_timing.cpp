// The follower's half of the lag from a status frame at the leader's socket to the follower's
// screen: the real window following a winch through the broker, printing for every frame that
// shows a new depth the depth and the wall-clock time of its swap:
//   shown <depth> <UTC seconds with microseconds>
// scripts/measure_follow_latency matches them with the times its stand-in gateway wrote each
// frame. Uses the basic render loop so that "shown" is the swap of a frame synchronised after
// the change.
// Usage: kestrow-follow-timing <broker port> <winch id> <seconds>
#include "app/qml_modules.h"
#include "core/config.h"
#include "core/provider_scope.h"
#include "core/ui/fonts.h"
#include "follow/follow_service.h"
#include "history/history_service.h"
#include "preferences/preferences_store.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace kestrow;

namespace {

QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

double utcSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: kestrow-follow-timing <broker port> <winch id> <seconds>\n");
        return 2;
    }
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    provideFonts();
    QTemporaryDir folder;
    PreferencesStore::setBackendPath(folder.filePath(QStringLiteral("preferences.json")));

    Config config;
    config.follow.winch = QString::fromLocal8Bit(argv[2]);
    config.mqtt.port = static_cast<quint16>(std::atoi(argv[1]));
    Registry registry;
    registry.overrideWith(configProvider,
                          [config](ProviderRef &) { return std::make_unique<Config>(config); });
    const QString data = folder.path();
    registry.overrideWith(historyProvider, [data](ProviderRef &) {
        return std::make_unique<HistoryService>(HistorySettings::forFolder(data));
    });
    installFollow(registry, config);
    ProviderScope::setRoot(&registry);
    registry.notifier(historyProvider);
    registry.read(followProvider);
    int status = 0;
    {
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Kestrow/MyApp.qml")));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        if (!window)
            return 1;
        QString last;
        QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
            QQuickItem *depth = findItem(window->contentItem(), QStringLiteral("depth"));
            if (!depth)
                return;
            const QString text = depth->property("text").toString();
            if (text == last)
                return;
            last = text;
            std::printf("shown %s %.6f\n", qPrintable(text), utcSeconds());
            std::fflush(stdout);
        });
        QTimer::singleShot(std::atoi(argv[3]) * 1000, &app, &QCoreApplication::quit);
        status = QGuiApplication::exec();
    }
    registry.teardown();
    ProviderScope::setRoot(nullptr);
    return status;
}
