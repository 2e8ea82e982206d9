// What a login costs: the Argon2id check of a PIN at the cost the display uses (and at
// libsodium's interactive and moderate costs, for comparison), and the time from a tap on "OK"
// with a right PIN to the first frame that shows the keypad opened on the tapped value.
#include "access/pin_hash.h"
#include "access/users_file.h"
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
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Searches depth first, the item itself before its children, and returns the first match in
// childItems() order, or null when no name fits. Hidden items match too, so a caller that needs
// one on screen has to test isVisible() itself.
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

// Keeps the event loop running while it waits, so input, timers and QML go on working. The
// condition is tested once more after the deadline, so one met by the last batch of events still
// counts. With a condition that is always false it serves as a pause of ms milliseconds.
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
    // Both lambdas capture this and stay connected as long as the window lives, so the object must
    // outlive the window.
    explicit FirstSwapAfter(QQuickWindow *window)
    {
        // A direct connection runs the lambda on the emitting thread at the moment of the signal;
        // a queued one would time the event loop's delay as well.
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
                    // The time is stored before the flag, so a reader that sees swapped() true
                    // also reads this frame's time. Later swaps leave both alone until reset().
                    m_swapTime.store(Clock::now().time_since_epoch().count());
                    m_swapped.store(true);
                }
            },
            Qt::DirectConnection);
    }
    void reset() { m_armed = m_synced = m_swapped = false; }
    void arm() { m_armed = true; }
    bool swapped() const { return m_swapped.load(); }
    // Meaningful only while swapped() is true: reset() clears the flags but keeps the previous
    // time.
    Clock::time_point swapTime() const
    {
        return Clock::time_point{Clock::duration{m_swapTime.load()}};
    }

private:
    std::atomic<bool> m_armed{false}, m_synced{false}, m_swapped{false};
    std::atomic<Clock::rep> m_swapTime{0};
};

void tapItem(QQuickWindow *window, const QString &name)
{
    QQuickItem *item = findItem(window->contentItem(), name);
    if (!item)
        return;
    // The click needs window coordinates: an unscaled 80 x 60 item placed at (100, 200) in the
    // scene is hit at (140, 230).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Args: opslimit, memlimit in MiB.
void BM_VerifyPin(benchmark::State &state)
{
    // The shift turns MiB into bytes: 64 becomes 67,108,864.
    const kestrow::PinCost cost{static_cast<unsigned long long>(state.range(0)),
                                static_cast<std::size_t>(state.range(1)) << 20};
    // Hashed once, outside the loop, so that only the check is timed.
    const auto hash = kestrow::hashPin(QStringLiteral("246802"), cost);
    if (!hash) {
        state.SkipWithError("no hash");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(kestrow::verifyPin(*hash, QStringLiteral("246802")));
}
BENCHMARK(BM_VerifyPin)
    ->Args({static_cast<long>(kestrow::kPinCost.opsLimit),
            static_cast<long>(kestrow::kPinCost.memLimitBytes >> 20)})
    ->Args({2, 64})  // crypto_pwhash_OPSLIMIT/MEMLIMIT_INTERACTIVE
    ->Args({3, 256}) // crypto_pwhash_OPSLIMIT/MEMLIMIT_MODERATE
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_LoginOkToKeypad(benchmark::State &state)
{
    // Declared first and so destroyed last: the folder outlasts the registry and the engine, which
    // work with files in it.
    QTemporaryDir home;
    const auto hash = kestrow::hashPin(QStringLiteral("246802"));
    if (!hash ||
        !kestrow::writeUsersFile(kestrow::usersFilePath(home.path()),
                                 {{QStringLiteral("cy"), kestrow::Role::Technician, *hash, 1, {}}})
             .isEmpty()) {
        state.SkipWithError("no users file");
        return;
    }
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
    tapItem(window, QStringLiteral("next"));
    tapItem(window, QStringLiteral("next"));
    waitFor([] { return false; }, 300);
    // Looks the item up afresh on each call, and a missing item counts as not shown, so waiting
    // for !shown() also ends when the item is destroyed.
    const auto shown = [window](const char *name) {
        QQuickItem *item = findItem(window->contentItem(), QString::fromLatin1(name));
        return item && item->isVisible();
    };
    FirstSwapAfter swap(window);
    for (auto _ : state) {
        // The manual time leaves these steps out anyway; pausing keeps them out of the CPU time
        // too.
        state.PauseTiming();
        tapItem(window, QStringLiteral("value1"));
        if (!waitFor([&] { return shown("loginScreen"); })) {
            state.SkipWithError("no login screen");
            break;
        }
        for (const char digit : {'2', '4', '6', '8', '0', '2'})
            tapItem(window, QStringLiteral("pinKey_") + QLatin1Char(digit));
        // Lets the frames caused by the digit keys finish before the measured tap.
        waitFor([] { return false; }, 50);
        swap.reset();
        state.ResumeTiming();
        // Taken before the tap, so handling the press and checking the PIN both fall inside the
        // span.
        const auto start = Clock::now();
        tapItem(window, QStringLiteral("pinKey_OK"));
        if (!waitFor([&] { return shown("keypad"); })) {
            state.SkipWithError("the keypad never opened");
            break;
        }
        // Armed only once the keypad is visible, so frames synchronised earlier, still without it,
        // cannot end the measurement.
        swap.arm();
        if (!waitFor([&] { return swap.swapped(); })) {
            state.SkipWithError("the keypad never reached the screen");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(swap.swapTime() - start).count());
        state.PauseTiming();
        tapItem(window, QStringLiteral("background")); // the edit dropped
        waitFor([&] { return !shown("keypad"); });
        // Each round must end logged out, or the next tap on the value would not bring up the
        // login screen.
        tapItem(window, QStringLiteral("accessLogout"));
        waitFor([&] { return !shown("accessBar"); });
        waitFor([] { return false; }, 400); // the panel's slide back
        state.ResumeTiming();
    }
    // The order matters: the QML objects go before the providers they use, and the root pointer is
    // cleared before the local registry dies.
    engine.reset();
    registry.teardown();
    kestrow::ProviderScope::setRoot(nullptr);
    kestrow::SPUtil::release();
}
BENCHMARK(BM_LoginOkToKeypad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

// The application object comes first because fonts and windows need it, and the style must be
// chosen before any QML that uses Controls is loaded.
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
