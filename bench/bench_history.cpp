// The history's figures: the event loop's cost per recorded frame, the writer's sustained rate
// and its CPU at 50 Hz, database growth per day, the cast list, opening a 12-hour cast and
// exporting it. Databases are built in a temporary folder (KESTROW_BENCH_DIR to choose one).
#include "history/csv_export.h"
#include "history/history_pruner.h"
#include "history/history_reader.h"
#include "history/history_schema.h"
#include "history/history_service.h"
#include "history/history_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

using namespace kestrow;

namespace {

constexpr std::int64_t kT0 = 1'800'000'000'000;
constexpr std::int64_t kHourMs = 3'600'000;

QString benchFolder(const char *name)
{
    static QTemporaryDir root(qEnvironmentVariable("KESTROW_BENCH_DIR", QDir::tempPath()) +
                              QStringLiteral("/kestrow-bench-XXXXXX"));
    const QString folder = root.filePath(QString::fromLatin1(name));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

HistoryFrame changing(std::int64_t i)
{
    const double t = static_cast<double>(i) / 50;
    return {kT0 + i * 20, 5500 + 5500 * std::sin(t * 0.7), 2750 + 2700 * std::sin(t * 0.23),
            1500 * (1 - std::cos(t * 0.0005))};
}

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A writer whose event-loop callbacks run on its own thread: no loop needed here.
std::unique_ptr<HistoryWriter> makeWriter(HistorySettings settings)
{
    HistoryWriter::Callbacks callbacks;
    callbacks.post = [](std::function<void()> f) { f(); };
    callbacks.onStatus = [](RecordingFault) {};
    callbacks.onRestored = [](CastDetectorState) {};
    return std::make_unique<HistoryWriter>(std::move(settings), callbacks);
}

void waitFlushed(HistoryWriter &writer)
{
    std::atomic_bool done{false};
    writer.flush([&done] { done = true; });
    while (!done)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The event loop's share: one recordFrame call, writer running. Report the median of the
// repetitions (run with --benchmark_repetitions=10 --benchmark_report_aggregates_only=true).
void BM_RecordFrame(benchmark::State &state)
{
    HistorySettings settings = HistorySettings::forFolder(benchFolder("record"));
    HistoryService history(settings);
    std::int64_t i = 0;
    for (auto _ : state) {
        const HistoryFrame f = changing(i++);
        history.recordFrame(f.utcMs, f.speed, f.tension, f.depth);
    }
    history.dispose();
}
BENCHMARK(BM_RecordFrame)->Iterations(200'000);

// Frames committed per second when the writer is never waiting for work.
void BM_WriterSustainedRate(benchmark::State &state)
{
    HistorySettings settings = HistorySettings::forFolder(benchFolder("sustained"));
    auto writer = makeWriter(settings);
    constexpr std::int64_t kFrames = 1'000'000;
    std::int64_t i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (std::int64_t n = 0; n < kFrames; ++n) {
            writer->pushFrame(changing(i++));
            if (n % 200'000 == 0) // keeps within the writer's bounded queue
                waitFlushed(*writer);
        }
        waitFlushed(*writer);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriterSustainedRate)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// CPU of the whole process while recording 50 frames a second in real time for 10 s.
void BM_WriterCpuAt50Hz(benchmark::State &state)
{
    HistorySettings settings = HistorySettings::forFolder(benchFolder("cpu"));
    auto writer = makeWriter(settings);
    waitFlushed(*writer);
    for (auto _ : state) {
        const double cpu0 = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < 500; ++n) {
            writer->pushFrame(changing(n));
            std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * (n + 1)));
        }
        waitFlushed(*writer);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu %"] = 100 * (processCpuSeconds() - cpu0) / wall;
    }
}
BENCHMARK(BM_WriterCpuAt50Hz)->Iterations(1)->Unit(benchmark::kMillisecond);

// Bytes in use after one hour at 50 Hz, times 24: with values changing on every frame, and
// with an idle winch (one value throughout). One commit per second of winch time, as live.
void BM_GrowthPerDay(benchmark::State &state)
{
    const bool idle = state.range(0) == 1;
    for (auto _ : state) {
        HistorySettings settings = HistorySettings::forFolder(benchFolder(idle ? "idle" : "busy"));
        {
            auto writer = makeWriter(settings);
            for (std::int64_t i = 0; i < 50 * 3600; ++i) {
                HistoryFrame f = changing(i);
                if (idle)
                    f = {f.utcMs, 0, 812, 3.5};
                writer->pushFrame(f);
                if (i % 50 == 49)
                    waitFlushed(*writer);
            }
            waitFlushed(*writer);
        }
        sql::Db db(HistoryWriter::databasePath(settings), true);
        const auto used =
            (db.queryInt("PRAGMA page_count") - db.queryInt("PRAGMA freelist_count")) *
            db.queryInt("PRAGMA page_size");
        state.counters["MB/day"] = static_cast<double>(used) * 24 / 1e6;
    }
}
BENCHMARK(BM_GrowthPerDay)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// A database with one 12-hour cast at full rate (2.16 million frames) and its per-second
// aggregates, and a year of casts (four a day) around it.
const std::string &twelveHourDatabase()
{
    static const std::string path = [] {
        HistorySettings settings = HistorySettings::forFolder(benchFolder("twelve"));
        const std::string db = HistoryWriter::databasePath(settings);
        sql::Db conn(db, false);
        conn.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
        schema::migrate(conn, 10, 10'000);
        sql::Transaction transaction(conn);
        sql::Stmt insert(conn, "INSERT INTO frames (t, speed, tension, depth) VALUES (?,?,?,?)");
        for (std::int64_t i = 0; i < 50 * 12 * 3600; ++i) {
            const HistoryFrame f = changing(i);
            insert.bind(1, f.utcMs).bind(2, f.speed).bind(3, f.tension).bind(4, f.depth + 20).run();
        }
        conn.exec("INSERT INTO seconds SELECT t / 1000, count(*), min(speed), avg(speed), "
                  "max(speed), min(tension), avg(tension), max(tension), min(depth), max(depth), "
                  "max(depth) FROM frames GROUP BY t / 1000");
        sql::Stmt cast(conn, "INSERT INTO casts (number, start_t, end_t, last_t, max_depth) "
                             "VALUES (?,?,?,?,?)");
        for (int n = 1; n <= 4 * 365; ++n) {
            const std::int64_t start = kT0 - (4 * 365 - n + 1) * 6 * kHourMs;
            cast.bind(1, n)
                .bind(2, start)
                .bind(3, start + kHourMs)
                .bind(4, start + kHourMs)
                .bind(5, 100.0)
                .run();
        }
        cast.bind(1, 4 * 365 + 1)
            .bind(2, kT0)
            .bind(3, kT0 + 12 * kHourMs - 20)
            .bind(4, kT0 + 12 * kHourMs - 20)
            .bind(5, 3000.0)
            .run();
        transaction.commit();
        return db;
    }();
    return path;
}

void BM_CastList(benchmark::State &state)
{
    sql::Db db = history_query::openReadOnly(twelveHourDatabase());
    for (auto _ : state)
        benchmark::DoNotOptimize(history_query::casts(db));
}
BENCHMARK(BM_CastList)->Unit(benchmark::kMillisecond);

// Opening the 12-hour cast for a plot 1,000 pixels wide (a fresh connection each time).
void BM_OpenTwelveHourCast(benchmark::State &state)
{
    for (auto _ : state) {
        sql::Db db = history_query::openReadOnly(twelveHourDatabase());
        const auto cast = history_query::cast(db, 4 * 365 + 1);
        benchmark::DoNotOptimize(history_query::series(db, cast->startMs, *cast->endMs, 1000));
    }
}
BENCHMARK(BM_OpenTwelveHourCast)->Unit(benchmark::kMillisecond);

void BM_ExportTwelveHourCast(benchmark::State &state)
{
    const QString out = benchFolder("export") + QStringLiteral("/cast.csv");
    sql::Db db = history_query::openReadOnly(twelveHourDatabase());
    const std::atomic_bool cancel{false};
    std::int64_t rows = 0;
    for (auto _ : state) {
        const auto outcome =
            csv::exportFrames(db, kT0, kT0 + 12 * kHourMs, out, {}, cancel, [](std::int64_t) {});
        rows += outcome.rows;
    }
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ExportTwelveHourCast)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// Pruning a million full-rate frames past the 48 hours with the default 50 ms budget: the
// longest step is how long the writer is held at most.
void BM_PruneSteps(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        HistorySettings settings = HistorySettings::forFolder(benchFolder("prune"));
        sql::Db db(HistoryWriter::databasePath(settings), false);
        db.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
        schema::migrate(db, 10, 10'000);
        {
            sql::Transaction transaction(db);
            sql::Stmt insert(db, "INSERT INTO frames (t, speed, tension, depth) VALUES (?,?,?,?)");
            for (std::int64_t i = 0; i < 1'000'000; ++i) {
                const HistoryFrame f = changing(i);
                insert.bind(1, f.utcMs).bind(2, f.speed).bind(3, f.tension).bind(4, f.depth).run();
            }
            transaction.commit();
        }
        HistoryPruner pruner(db, settings);
        state.ResumeTiming();
        double longestMs = 0, longestCpuMs = 0;
        int steps = 0;
        bool more = true;
        const auto threadCpuMs = [] {
            timespec ts{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
        };
        while (more) {
            const auto start = std::chrono::steady_clock::now();
            const double cpu0 = threadCpuMs();
            more = pruner.step(kT0 + 100 * kHourMs);
            longestCpuMs = std::max(longestCpuMs, threadCpuMs() - cpu0);
            longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(
                                                std::chrono::steady_clock::now() - start)
                                                .count());
            ++steps;
        }
        state.counters["steps"] = steps;
        state.counters["longest step ms"] = longestMs;
        state.counters["longest step cpu ms"] = longestCpuMs;
    }
}
BENCHMARK(BM_PruneSteps)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
