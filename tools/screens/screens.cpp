// Takes the pictures of the four pages, and of the home page in each look, for the docs: runs the
// real screens against a gateway on 127.0.0.1:5000 (the simulator), taps through the pages and
// saves one PNG per page.
#include "app/qml_modules.h"
#include "core/provider_scope.h"
#include "core/registry.h"
#include "core/ui/fonts.h"
#include "display/display_mode.h"
#include "preferences/preferences_store.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {

// Searches depth first in the order of childItems and returns the first visible item with this
// object name, or null when there is none.
QQuickItem *findShown(QQuickItem *item, const QString &name)
{
    // An item counts as invisible when a parent is hidden, so the whole branch can be skipped. A
    // control of the same name on a hidden page is therefore not picked.
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findShown(child, name))
            return found;
    }
    return nullptr;
}

// Returns false, without a click, when no visible item has the name.
bool tap(QQuickWindow *window, const QString &name)
{
    QQuickItem *item = findShown(window->contentItem(), name);
    if (!item)
        return false;
    // The click needs window coordinates, while an item's own position is relative to its parent.
    // For an item of 80 by 40, the point (40, 20) inside it is mapped to the scene.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: kestrow-screens OUTDIR\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir home;
    // Kept in a temporary folder, so the looks chosen below don't end up in the user's own
    // preferences. Set before the screens load.
    kestrow::PreferencesStore::setBackendPath(home.filePath(QStringLiteral("preferences.json")));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    kestrow::provideFonts();

    kestrow::Registry registry;
    kestrow::ProviderScope::setRoot(&registry);
    int failures = 0;
    {
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Kestrow/MyApp.qml")));
        // value(0) gives null when the QML failed to load and there is no root object, which the
        // next check catches.
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        if (!window)
            return 1;
        if (!QTest::qWaitForWindowExposed(window))
            return 1;
        // A failed picture is counted and the run goes on, so the other pages are still saved; the
        // exit code tells of it at the end.
        const auto save = [&](const char *name) {
            const QString path = out.filePath(QString::fromLatin1(name));
            if (!window->grabWindow().save(path)) {
                ++failures;
                std::fprintf(stderr, "could not save %s\n", qPrintable(path));
            }
        };
        QTest::qWait(3000); // live values arrive and the needles settle
        save("page0-home.png");
        tap(window, QStringLiteral("next"));
        // qWait keeps the event loop running, so the page change can proceed; a plain sleep would
        // freeze it.
        QTest::qWait(500);
        save("page1-log.png");
        tap(window, QStringLiteral("next"));
        QTest::qWait(300);
        tap(window, QStringLiteral("value1"));
        QTest::qWait(500);
        // The names become key_⌫, key_1, key_2 and key_. in turn. ⌫ takes three bytes in UTF-8, so
        // reading it as Latin-1 would give three wrong characters and match no key.
        for (const char *key : {"⌫", "1", "2", "."})
            tap(window, QStringLiteral("key_") + QString::fromUtf8(key));
        QTest::qWait(200);
        save("page2-parameters.png");
        tap(window, QStringLiteral("background"));
        tap(window, QStringLiteral("next"));
        QTest::qWait(300);
        save("page3-info.png");
        // The home page in each look, as README shows them.
        tap(window, QStringLiteral("next"));
        QTest::qWait(300);
        auto &displayMode = registry.notifier(kestrow::displayModeProvider);
        for (const auto &[choice, name] :
             {std::pair{kestrow::DisplayChoice::Day, "home-day.png"},
              std::pair{kestrow::DisplayChoice::Dusk, "home-dusk.png"},
              std::pair{kestrow::DisplayChoice::Night, "home-night.png"}}) {
            // Set through the notifier, not by taps, so the same running window changes its look
            // between pictures.
            displayMode.choose(choice);
            QTest::qWait(1000);
            save(name);
        }
    }
    // The block above has ended, so the engine and its window are gone before the providers they
    // use are torn down. The root pointer is then cleared before the local registry is destroyed.
    registry.teardown();
    kestrow::ProviderScope::setRoot(nullptr);
    return failures == 0 ? 0 : 1;
}
