// The calibration table's costs on the event loop: the time from "OK" to the published record,
// the event loop's part of one save, and (off the loop) one atomic file replacement.
#include "calibration/para_provider.h"
#include "calibration/user_provider.h"
#include "core/console.h"
#include "core/registry.h"
#include "preferences/preferences_file.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;
using namespace kestrow;

bool runUntil(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(10000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

// A store in a fresh temporary folder, opened through SPUtil as the program does.
class BenchStore {
public:
    BenchStore()
    {
        SPUtil::release();
        PreferencesStore::setBackendPath(m_dir.filePath(QStringLiteral("preferences.json")));
    }
    ~BenchStore() { SPUtil::release(); }
    BenchStore(const BenchStore &) = delete;
    BenchStore &operator=(const BenchStore &) = delete;
    QString path() const { return m_dir.filePath(QStringLiteral("preferences.json")); }

private:
    QTemporaryDir m_dir;
};

void BM_OkToPublished(benchmark::State &state)
{
    BenchStore store;
    int lines = 0;
    const auto previousSink = console::setSink([&](const QString &) { ++lines; });
    {
        Registry registry;
        auto &user = registry.notifier(userProvider);
        if (!runUntil([&] { return (*user.state().para1)[0] == 1280; })) {
            state.SkipWithError("the table did not load");
            return;
        }
        auto &editor = registry.notifier(appStateProvider);
        Clock::time_point published;
        auto watch = registry.watch(appStateProvider, [&](const MyAppState &record) {
            if (record.editingField.isEmpty())
                published = Clock::now();
        });
        int digit = 0;
        for (auto _ : state) {
            editor.startEditing(QStringLiteral("value1"));
            editor.handleKeyInput(QString::number(++digit % 10));
            const Clock::time_point pressed = Clock::now();
            editor.handleKeyInput(QStringLiteral("OK"));
            state.SetIterationTime(std::chrono::duration<double>(published - pressed).count());
            QCoreApplication::processEvents(); // the store's flush, outside the measured span
        }
    }
    console::setSink(previousSink);
    state.counters["console_lines_per_ok"] =
        benchmark::Counter(lines, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OkToPublished)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SaveOnEventLoop(benchmark::State &state)
{
    BenchStore store;
    std::shared_ptr<PreferencesStore> prefs;
    const auto opening = PreferencesStore::open(
        [&](std::shared_ptr<PreferencesStore> opened, QString) { prefs = std::move(opened); });
    if (!runUntil([&] { return prefs != nullptr; })) {
        state.SkipWithError("the store did not open");
        return;
    }
    // Arg 1: each save starts on an idle store (the operator's pace); arg 0: saves follow each
    // other while the writer is still busy, so their snapshots coalesce.
    const bool waitForWrite = state.range(0) == 1;
    double value = 0;
    double setSeconds = 0;
    double handOverSeconds = 0;
    for (auto _ : state) {
        const int writes = prefs->finishedWrites();
        const Clock::time_point start = Clock::now();
        // What a save does on the event loop: 32 writes into memory, then the next turn's
        // hand-over of one snapshot to the writer thread.
        for (int i = 0; i < 16; ++i) {
            prefs->setDouble(QStringLiteral("para1_%1").arg(i), value + i);
            prefs->setDouble(QStringLiteral("para2_%1").arg(i), -value - i);
        }
        const Clock::time_point set = Clock::now();
        prefs->dispatchPending();
        const Clock::time_point end = Clock::now();
        setSeconds += std::chrono::duration<double>(set - start).count();
        handOverSeconds += std::chrono::duration<double>(end - set).count();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        value += 1;
        if (waitForWrite)
            runUntil([&] { return prefs->finishedWrites() > writes; });
        else
            QCoreApplication::processEvents();
    }
    state.counters["set_32_us"] =
        benchmark::Counter(setSeconds * 1e6 / static_cast<double>(state.iterations()));
    state.counters["hand_over_us"] =
        benchmark::Counter(handOverSeconds * 1e6 / static_cast<double>(state.iterations()));
    runUntil([&] { return prefs->finishedWrites() > 0; });
}
BENCHMARK(BM_SaveOnEventLoop)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Off the event loop, for reference: one atomic replacement with both fsyncs.
void BM_AtomicFileWrite(benchmark::State &state)
{
    BenchStore store;
    nlohmann::ordered_json table = nlohmann::ordered_json::object();
    table["initialized"] = true;
    for (int i = 0; i < 16; ++i) {
        table["para1_" + std::to_string(i)] = 1280.5 + i;
        table["para2_" + std::to_string(i)] = 10000.25 + i;
    }
    const std::string bytes = table.dump(2);
    for (auto _ : state) {
        if (!writePreferencesFile(store.path(), bytes).isEmpty()) {
            state.SkipWithError("write failed");
            break;
        }
    }
}
BENCHMARK(BM_AtomicFileWrite)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
