// Latency from a status frame leaving the gateway to the first frame on screen that shows its
// value (the depth readout), through the real socket, client, notifier, screens and renderer;
// and from a tap on a look to the first frame drawn in it.
// Needs a display: scripts/bench runs it on a virtual X display.
#include "app/qml_modules.h"
#include "core/config.h"
#include "core/provider_scope.h"
#include "core/registry.h"
#include "core/ui/fonts.h"
#include "gateway/can_client.h"
#include "gateway/winch_provider.h"
#include "history/history_service.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

bool waitFor(const std::function<bool()> &condition, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

// The swap of the first frame synchronised after arm(): when a change made on the event loop
// reaches the screen. The window's signals come from the render thread.
class FirstSwapAfter {
public:
    explicit FirstSwapAfter(QQuickWindow *window)
    {
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window,
            [this] {
                if (m_armed.load())
                    m_synced.store(true);
            },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                if (m_synced.load() && !m_swapped.load()) {
                    m_swapTime.store(Clock::now().time_since_epoch().count());
                    m_swapped.store(true);
                }
            },
            Qt::DirectConnection);
    }
    void reset() { m_armed = m_synced = m_swapped = false; }
    void arm() { m_armed = true; }
    bool swapped() const { return m_swapped.load(); }
    Clock::time_point swapTime() const
    {
        return Clock::time_point{Clock::duration{m_swapTime.load()}};
    }

private:
    std::atomic<bool> m_armed{false}, m_synced{false}, m_swapped{false};
    std::atomic<Clock::rep> m_swapTime{0};
};

void BM_FrameToScreen(benchmark::State &state)
{
    QTemporaryDir home;
    kestrow::PreferencesStore::setBackendPath(home.filePath(QStringLiteral("preferences.json")));
    QTcpServer gateway;
    gateway.listen(QHostAddress::LocalHost, 0);
    const quint16 port = gateway.serverPort();

    kestrow::Registry registry;
    registry.overrideWith(kestrow::canClientProvider, [port](kestrow::ProviderRef &ref) {
        return kestrow::makeCanClient(ref, {port, QStringLiteral("/nonexistent"), 3000});
    });
    kestrow::ProviderScope::setRoot(&registry);
    auto engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Kestrow/MyApp.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().value(0));
    if (!window || !waitFor([&] { return gateway.hasPendingConnections(); })) {
        state.SkipWithError("no window or no connection");
        return;
    }
    QTcpSocket *connection = gateway.nextPendingConnection();
    QQuickItem *depth = findItem(window->contentItem(), QStringLiteral("depth"));

    FirstSwapAfter shown(window);
    waitFor([] { return false; }, 1000); // settle

    quint32 value = 1000;
    for (auto _ : state) {
        ++value;
        const QString expected = QString::number(value) + QStringLiteral(".0");
        shown.reset();
        const QByteArray line = QStringLiteral(R"({"evt":"rx","id":256,"data":"00640032%1"})")
                                    .arg(QString::asprintf("%08X", value))
                                    .toUtf8() +
                                '\n';
        const auto sent = Clock::now();
        connection->write(line);
        connection->flush();
        waitFor([&] {
            if (depth->property("text").toString() == expected)
                shown.arm();
            return shown.swapped();
        });
        state.SetIterationTime(std::chrono::duration<double>(shown.swapTime() - sent).count());
    }
    engine.reset();
    registry.teardown();
    kestrow::ProviderScope::setRoot(nullptr);
    kestrow::SPUtil::release(); // its folder goes with this run
}
BENCHMARK(BM_FrameToScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void tapItem(QQuickWindow *window, const QString &name)
{
    QQuickItem *item = findItem(window->contentItem(), name);
    if (!item)
        return;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// From a tap on a look under "显示模式" to the swap of the first frame drawn in it: every page
// item's colours, the gauges' dial pictures and the trend strip's lines are remade on the way.
void BM_PaletteTapToFrame(benchmark::State &state)
{
    QTemporaryDir home;
    kestrow::PreferencesStore::setBackendPath(home.filePath(QStringLiteral("preferences.json")));
    kestrow::Registry registry;
    registry.overrideWith(kestrow::canClientProvider, [](kestrow::ProviderRef &ref) {
        return kestrow::makeCanClient(ref, {1, QStringLiteral("/nonexistent"), 3000});
    });
    registry.overrideWith(kestrow::configProvider, [&home](kestrow::ProviderRef &) {
        auto config = std::make_unique<kestrow::Config>();
        config->display.backlightDir = home.filePath(QStringLiteral("no-backlight"));
        return config;
    });
    // The wire log beside the preferences, never in a real data folder.
    registry.overrideWith(kestrow::historyProvider, [&home](kestrow::ProviderRef &) {
        return std::make_unique<kestrow::HistoryService>(
            kestrow::HistorySettings::forFolder(home.path()));
    });
    kestrow::ProviderScope::setRoot(&registry);
    auto engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Kestrow/MyApp.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().value(0));
    if (!window || !QTest::qWaitForWindowExposed(window)) {
        state.SkipWithError("no window");
        return;
    }
    waitFor([] { return false; }, 500);
    tapItem(window, QStringLiteral("addValue"));
    waitFor([] { return false; }, 500); // the panel's slide
    tapItem(window, QStringLiteral("entry_display_mode"));
    waitFor([] { return false; }, 500);

    FirstSwapAfter shown(window);

    const QString looks[] = {QStringLiteral("displayChoice_") +
                                 QString::fromLatin1(state.range(0) == 0 ? "dusk" : "night"),
                             QStringLiteral("displayChoice_day")};
    int turn = 0;
    for (auto _ : state) {
        shown.reset();
        const auto start = Clock::now();
        tapItem(window, looks[turn++ % 2]); // the look is in force when the tap returns
        shown.arm();
        waitFor([&] { return shown.swapped(); });
        state.SetIterationTime(std::chrono::duration<double>(shown.swapTime() - start).count());
        waitFor([] { return false; }, 50); // nothing left over for the next tap
    }
    engine.reset();
    registry.teardown();
    kestrow::ProviderScope::setRoot(nullptr);
    kestrow::SPUtil::release(); // its folder goes with this run
}
// 0: day and dusk in turn; 1: day and night in turn.
BENCHMARK(BM_PaletteTapToFrame)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    kestrow::provideFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
