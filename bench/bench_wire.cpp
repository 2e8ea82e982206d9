// What the wire register adds to each status frame on the event loop's path (the use map, the
// recording rate, the end-of-wire alarms), and the time from a tension over the wire's SWL at the
// socket to its banner on screen. The window benchmark needs a display: scripts/bench runs this
// on a virtual X display.
#include "alarms/alarm_evaluator.h"
#include "alarms/alarm_provider.h"
#include "alarms/annunciator.h"
#include "app/qml_modules.h"
#include "core/console.h"
#include "core/provider_scope.h"
#include "core/ui/fonts.h"
#include "gateway/can_client.h"
#include "gateway/gateway_taps.h"
#include "gateway/winch_provider.h"
#include "history/history_service.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"
#include "wire/wire_file.h"
#include "wire/wire_provider.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace {

using kestrow::AlarmEvaluator;
using std::chrono::milliseconds;

// A wire rope of 10000 kg at FS 2.5 (SWL 4000 kg), 6000 m, in use.
void writeWireInUse(const QString &folder)
{
    kestrow::WireRegister reg;
    kestrow::Wire wire;
    wire.id = QStringLiteral("W1");
    wire.nominalLoad = 10000;
    wire.length = 6000;
    wire.factor = 2.5;
    wire.installed = QDate(2026, 1, 1);
    reg.wires.push_back(wire);
    reg.inUse = wire.id;
    kestrow::writeWireFile(kestrow::wireFilePath(folder), reg);
}

// The same steady haul as BM_EvaluateFrameAllNormal, without and with a wire's end judged: the
// difference is what the end-of-wire alarms add.
void evaluateFrames(benchmark::State &state, bool wire)
{
    AlarmEvaluator evaluator;
    if (wire)
        evaluator.setWireEnd(kestrow::WireEndLimits{6000, 100, 200}, milliseconds(0));
    std::int64_t t = 0;
    double depth = 100;
    for (auto _ : state) {
        t += 20;
        depth = depth > 2000 ? 100 : depth + 0.02; // far from the wire's end: nothing is raised
        evaluator.frame(6000 + static_cast<double>(t % 7), 3000 + static_cast<double>(t % 11),
                        depth, milliseconds(t));
        benchmark::DoNotOptimize(evaluator);
    }
}
void BM_EvaluateFrameNoWire(benchmark::State &state)
{
    evaluateFrames(state, false);
}
BENCHMARK(BM_EvaluateFrameNoWire);
void BM_EvaluateFrameWithWire(benchmark::State &state)
{
    evaluateFrames(state, true);
}
BENCHMARK(BM_EvaluateFrameWithWire);

// The register's own listener on the status-frame tap, with a wire in use: the use map (a
// payout of 1 m/s at 50 Hz) and the recording rate.
void BM_WireNotifierFrame(benchmark::State &state)
{
    using namespace kestrow;
    console::setSink([](const QString &) {});
    QTemporaryDir home;
    writeWireInUse(home.path());
    Registry registry;
    const QString folder = home.path();
    registry.overrideWith(wireProvider, [folder](ProviderRef &ref) {
        return std::make_unique<WireNotifier>(ref, folder);
    });
    const WireNotifier &wire = registry.notifier(wireProvider);
    QDeadlineTimer deadline(5000);
    while (!registry.read(wireProvider).inUse && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!registry.read(wireProvider).inUse) {
        state.SkipWithError("the register was not read");
        return;
    }
    GatewayTaps &taps = registry.read(gatewayTapsProvider);
    double depth = 0;
    for (auto _ : state) {
        depth = depth > 5000 ? 0 : depth + 0.02;
        taps.statusFrames.notify(stampedFrame(80, 3000, depth));
    }
    benchmark::DoNotOptimize(wire.reg());
    registry.teardown();
    console::setSink({});
}
BENCHMARK(BM_WireNotifierFrame);

using SteadyClock = std::chrono::steady_clock;

bool waitFor(const std::function<bool()> &condition, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

QByteArray frameLine(int tension)
{
    return QStringLiteral(R"({"evt":"rx","id":256,"data":"0064%1000004D2"})")
               .replace(QStringLiteral("%1"), QString::asprintf("%04X", tension))
               .toUtf8() +
           '\n';
}

// Manual time: a frame over the wire's SWL (4000 kg, the alarm following it; the gauge's own
// default alarm is 5000 kg) written by the gateway to the swap of the first frame that holds the
// banner. Counters as BM_AlarmFrameToBanner's: decode_to_screen_ms from the alarm raised to that
// swap; frames_between: swaps between the two (0: the banner is in the very next frame).
void BM_SwlFrameToBanner(benchmark::State &state)
{
    using namespace kestrow;
    console::setSink([](const QString &) {});
    QTemporaryDir home;
    PreferencesStore::setBackendPath(home.filePath(QStringLiteral("preferences.json")));
    writeWireInUse(home.path());
    QTcpServer gateway;
    gateway.listen(QHostAddress::LocalHost, 0);
    const quint16 port = gateway.serverPort();

    Registry registry;
    registry.overrideWith(canClientProvider, [port](ProviderRef &ref) {
        return makeCanClient(ref, {port, QStringLiteral("/nonexistent"), 3000});
    });
    registry.overrideWith(annunciatorProvider, [](ProviderRef &) {
        return std::make_unique<kestrow::SilentAnnunciator>();
    });
    const QString folder = home.path();
    registry.overrideWith(wireProvider, [folder](ProviderRef &ref) {
        return std::make_unique<WireNotifier>(ref, folder);
    });
    registry.overrideWith(historyProvider, [folder](ProviderRef &) {
        return std::make_unique<HistoryService>(HistorySettings::forFolder(folder));
    });
    ProviderScope::setRoot(&registry);
    auto engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Kestrow/MyApp.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().value(0));
    if (!window || !waitFor([&] { return gateway.hasPendingConnections(); })) {
        state.SkipWithError("no window or no connection");
        return;
    }
    QTcpSocket *connection = gateway.nextPendingConnection();
    AlarmNotifier &alarms = registry.notifier(alarmProvider);
    waitFor([] { return SPUtil::prefs() != nullptr; }); // the stored limits are in
    waitFor([&] { return registry.read(alarmProvider).limits.tensionAlarm == 4000; });
    waitFor([] { return false; }, 50);
    alarms.setLimit(LimitField::OnDelay, 0);
    if (registry.read(alarmProvider).limits.tensionAlarm != 4000) {
        state.SkipWithError("the tension alarm does not follow the wire");
        return;
    }

    // Raised: set on the event loop when the alarm state first holds the alarm (its banner has
    // been made by then: the banner stack is told before the alarms' own watchers).
    std::atomic<bool> raised{false}, synced{false}, swapped{false};
    std::atomic<int> swapsSinceRaised{0};
    std::atomic<SteadyClock::rep> raisedTime{0}, swapTime{0};
    Subscription watch = registry.watch(alarmProvider, [&](const AlarmState &s) {
        if (!raised.load() && !s.active.empty()) {
            raisedTime.store(SteadyClock::now().time_since_epoch().count());
            raised.store(true);
        }
    });
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [&] {
            if (raised.load())
                synced.store(true);
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            if (!raised.load() || swapped.load())
                return;
            if (synced.load()) {
                swapTime.store(SteadyClock::now().time_since_epoch().count());
                swapped.store(true);
            } else {
                ++swapsSinceRaised;
            }
        },
        Qt::DirectConnection);
    waitFor([] { return false; }, 1000); // settle

    double afterDecode = 0;
    int framesBetween = 0;
    for (auto _ : state) {
        raised = synced = swapped = false;
        swapsSinceRaised = 0;
        const auto sent = SteadyClock::now();
        connection->write(frameLine(4200));
        connection->flush();
        if (!waitFor([&] { return swapped.load(); })) {
            state.SkipWithError(raised.load() ? "raised, but no frame showed it"
                                              : "the alarm was never raised");
            break;
        }
        const SteadyClock::time_point shown{SteadyClock::duration{swapTime.load()}};
        const SteadyClock::time_point decoded{SteadyClock::duration{raisedTime.load()}};
        state.SetIterationTime(std::chrono::duration<double>(shown - sent).count());
        afterDecode += std::chrono::duration<double, std::milli>(shown - decoded).count();
        framesBetween = std::max(framesBetween, swapsSinceRaised.load());

        state.PauseTiming();
        alarms.acknowledge(AlarmId::TensionAlarm);
        connection->write(frameLine(1000));
        connection->flush();
        waitFor([&] { return registry.read(alarmProvider).active.empty(); });
        waitFor([] { return false; }, 50);
        state.ResumeTiming();
    }
    state.counters["decode_to_screen_ms"] =
        benchmark::Counter(afterDecode / double(state.iterations()));
    state.counters["frames_between_max"] = framesBetween;
    watch.cancel();
    engine.reset();
    registry.teardown();
    ProviderScope::setRoot(nullptr);
    console::setSink({});
}
BENCHMARK(BM_SwlFrameToBanner)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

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
