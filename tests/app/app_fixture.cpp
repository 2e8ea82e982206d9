/*
 * Runs the whole display inside a test process, with the test playing the gateway at the far end
 * of a loopback socket. SetUp points the registry's providers at that socket and at a temporary
 * folder, launch then loads the window, and TearDown takes it all apart in reverse dependency
 * order. Overrides belong between SetUp and launch, and the lookups and taps need the window that
 * launch sets. Input goes in as mouse clicks or gateway bytes, and results are read back from the
 * visible item tree.
 */
#include "app_fixture.h"

#include "app/qml_modules.h"

#include "alarms/annunciator.h"
#include "core/config.h"
#include "core/provider_scope.h"
#include "core/ui/fonts.h"
#include "display/display_mode.h"
#include "gateway/can_client.h"
#include "gateway/winch_provider.h"
#include "history/history_service.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"
#include "wire/wire_provider.h"

#include <QDir>
#include <QQuickStyle>
#include <QTest>

#include <algorithm>
#include <functional>

namespace kestrow::testing {
namespace {

// Walks parent before child, which gives findAll its tree order. A hidden item ends the walk for
// its whole subtree, so nothing beneath it is reported.
void visit(QQuickItem *item, const std::function<void(QQuickItem *)> &f)
{
    if (!item || !item->isVisible())
        return;
    f(item);
    for (QQuickItem *child : item->childItems())
        visit(child, f);
}

} // namespace

QString statusFrame(int speed, int tension, quint32 depth)
{
    // Speed 1, tension 2 and depth 16 give "0001000200000010". The widths pad but never cut, so
    // speed and tension must lie within 0 to 65535 to keep the later digits in place.
    return QStringLiteral(R"({"evt":"rx","id":256,"data":"%1"})")
        .arg(QString::asprintf("%04X%04X%08X", speed, tension, depth));
}

QStringList rowTitles(const QList<QQuickItem *> &titles)
{
    QList<QQuickItem *> sorted = titles;
    // Compares positions in the scene, since items under different parents have unrelated local y
    // values. Items at the same height come out in no fixed order.
    std::sort(sorted.begin(), sorted.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    QStringList texts;
    for (QQuickItem *item : sorted)
        texts.append(item->property("text").toString());
    return texts;
}

void AppFixture::SetUp()
{
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Started first, so that the rest of the set-up is under the time limit too.
    m_watchdog = std::make_unique<Watchdog>(
        std::chrono::seconds(60), std::string(test->test_suite_name()) + '.' + test->name());
    // Style and fonts belong to the process, not to one test, and the style has to be chosen
    // before any QML that uses the controls is loaded.
    static const bool once = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        provideFonts();
        return true;
    }();
    (void)once;
    ASSERT_TRUE(m_dir.isValid());
    SPUtil::release();
    PreferencesStore::setBackendPath(preferencesPath());
    // Port 0 lets the system pick a free one, read back below for the client.
    ASSERT_TRUE(m_gateway.listen(QHostAddress::LocalHost, 0));
    // Runs only while events are processed. A reconnecting client replaces the earlier socket
    // here.
    QObject::connect(&m_gateway, &QTcpServer::newConnection,
                     [this] { m_connection = m_gateway.nextPendingConnection(); });

    m_registry = std::make_unique<Registry>();
    const quint16 port = m_gateway.serverPort();
    const QString noProbe = m_dir.filePath(QStringLiteral("no-board-model"));
    // The factories hold copies of the port and paths because they can run after SetUp has
    // returned.
    m_registry->overrideWith(canClientProvider, [port, noProbe](ProviderRef &ref) {
        return makeCanClient(ref, CanClient::Options{port, noProbe, 3000});
    });
    // The wire log beside the preferences, as on the display, never in a real data folder.
    const QString folder = m_dir.path();
    m_registry->overrideWith(historySettingsProvider, [folder](ProviderRef &) {
        HistorySettings settings = HistorySettings::forFolder(folder);
        settings.exportRoots = {folder + QStringLiteral("/media")};
        settings.exportFallback = folder + QStringLiteral("/exports");
        return std::make_unique<HistorySettings>(std::move(settings));
    });
    m_registry->overrideWith(wireProvider, [folder](ProviderRef &ref) {
        return std::make_unique<WireNotifier>(ref, folder);
    });
    // A folder that stands in for sysfs: no test touches a real panel's brightness.
    const QString backlight = m_dir.filePath(QStringLiteral("backlight"));
    m_registry->overrideWith(configProvider, [backlight](ProviderRef &) {
        auto config = std::make_unique<Config>();
        config->display.backlightDir = backlight;
        return config;
    });
    // A quiet tone that can always sound: whether this machine has a sound device is the tone's
    // own tests' concern, and its notice would stand in every window.
    m_registry->overrideWith(annunciatorProvider,
                             [](ProviderRef &) -> std::unique_ptr<Annunciator> {
                                 return std::make_unique<SilentAnnunciator>();
                             });
    // The scope gets a plain pointer; the fixture keeps ownership and must clear it before the
    // registry goes.
    ProviderScope::setRoot(m_registry.get());
}

void AppFixture::launch()
{
    // As at start-up: the stored look is in force before the first frame.
    auto &displayMode = m_registry->notifier(displayModeProvider);
    ASSERT_TRUE(QTest::qWaitFor([&displayMode] { return displayMode.isLoaded(); }, 5000));
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Kestrow/MyApp.qml")));
    ASSERT_FALSE(m_engine->rootObjects().isEmpty());
    // Borrowed from the engine, which owns the root objects.
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    ASSERT_NE(m_window, nullptr);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
    // The calibration table's first load completes on a later turn.
    settle(200);
}

void AppFixture::TearDown()
{
    // The window goes before the providers its items may still be using.
    m_engine.reset();
    m_window = nullptr;
    // TearDown also runs after a failed SetUp, when there may be no registry yet.
    if (m_registry)
        m_registry->teardown();
    ProviderScope::setRoot(nullptr);
    m_registry.reset();
    SPUtil::release(); // finishes pending writes
    m_watchdog.reset();
}

QString AppFixture::preferencesPath() const
{
    return m_dir.filePath(QStringLiteral("preferences.json"));
}

QQuickItem *AppFixture::find(const QString &objectName) const
{
    const auto all = findAll(objectName);
    return all.isEmpty() ? nullptr : all.constFirst();
}

QList<QQuickItem *> AppFixture::findAll(const QString &objectName) const
{
    QList<QQuickItem *> found;
    visit(m_window->contentItem(), [&](QQuickItem *item) {
        if (item->objectName() == objectName)
            found.append(item);
    });
    return found;
}

QString AppFixture::textOf(const QString &objectName) const
{
    QQuickItem *item = find(objectName);
    // A missing item and an item with empty text look the same to the caller.
    return item ? item->property("text").toString() : QString();
}

void AppFixture::tap(const QString &objectName)
{
    QQuickItem *item = find(objectName);
    ASSERT_NE(item, nullptr) << "nothing shown named " << objectName.toStdString();
    tapAt(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
}

void AppFixture::tapAt(QPointF scenePoint)
{
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, scenePoint.toPoint());
    settle(50);
}

bool AppFixture::waitForHeight(const QString &objectName, qreal height)
{
    // Looks the item up afresh on each check, so one created or replaced during the wait is still
    // found.
    return processEventsUntil([&] {
        QQuickItem *item = find(objectName);
        return item && item->height() == height;
    });
}

void AppFixture::settle(int ms)
{
    QTest::qWait(ms);
}

void AppFixture::saveShot(const char *name) const
{
    const QString folder = qEnvironmentVariable("KESTROW_TEST_SHOTS");
    if (folder.isEmpty())
        return;
    const QString path = QDir(folder).filePath(QString::fromUtf8(name) + QStringLiteral(".png"));
    if (!m_window->grabWindow().save(path))
        ADD_FAILURE() << "could not save " << path.toStdString();
}

void AppFixture::gatewaySend(const QByteArray &bytes)
{
    // A failed assertion returns from this helper alone, and the calling test carries on.
    ASSERT_TRUE(processEventsUntil([this] { return !m_connection.isNull(); }, 5000))
        << "the display never connected to the gateway";
    m_connection->write(bytes);
    m_connection->flush();
}

void AppFixture::gatewayDrop()
{
    ASSERT_FALSE(m_connection.isNull());
    m_connection->disconnectFromHost();
    // Forgotten at once, so the next gatewaySend waits for a new connection instead of writing to
    // the closing one.
    m_connection = nullptr;
}

} // namespace kestrow::testing
