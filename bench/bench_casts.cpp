// Opening a 12-hour full-rate cast on the cast screen: from the tap (CastList::open) through the
// wire log's reader thread to the plot's vertices, on a database of 2.16 million frames built
// in a temporary folder (KESTROW_BENCH_DIR to choose one); and one frame of the trend strip.
#include "core/provider_scope.h"
#include "history/history_schema.h"
#include "history/history_service.h"
#include "history/history_writer.h"
#include "history/ui/cast_list.h"
#include "history/ui/cast_plot.h"
#include "trend/trend_buffer.h"
#include "trend/trend_strip_node.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSGNode>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace kestrow;

namespace {

constexpr std::int64_t kT0 = 1'800'000'000'000;
constexpr std::int64_t kHourMs = 3'600'000;
// The plot's width on the 1280-pixel screen.
constexpr int kPlotWidth = 728;

// One 12-hour cast at 50 frames a second, every frame different, with its per-second aggregates.
QString buildTwelveHourFolder()
{
    static QTemporaryDir root(qEnvironmentVariable("KESTROW_BENCH_DIR", QDir::tempPath()) +
                              QStringLiteral("/kestrow-casts-XXXXXX"));
    const QString folder = root.path();
    sql::Db conn(HistoryWriter::databasePath(HistorySettings::forFolder(folder)), false);
    conn.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
    schema::migrate(conn, 10, 10'000);
    sql::Transaction transaction(conn);
    sql::Stmt insert(conn, "INSERT INTO frames (t, speed, tension, depth) VALUES (?,?,?,?)");
    for (std::int64_t i = 0; i < 50 * 12 * 3600; ++i) {
        const double t = static_cast<double>(i) / 50;
        insert.bind(1, kT0 + i * 20)
            .bind(2, 5500 + 5500 * std::sin(t * 0.7))
            .bind(3, 2750 + 2700 * std::sin(t * 0.23))
            .bind(4, 20 + 1500 * (1 - std::cos(t * 0.0005)))
            .run();
    }
    conn.exec("INSERT INTO seconds SELECT t / 1000, count(*), min(speed), avg(speed), "
              "max(speed), min(tension), avg(tension), max(tension), min(depth), max(depth), "
              "max(depth) FROM frames GROUP BY t / 1000");
    sql::Stmt cast(conn, "INSERT INTO casts (number, start_t, end_t, last_t, max_depth) "
                         "VALUES (?,?,?,?,?)");
    cast.bind(1, 1)
        .bind(2, kT0)
        .bind(3, kT0 + 12 * kHourMs - 20)
        .bind(4, kT0 + 12 * kHourMs - 20)
        .bind(5, 3020.0)
        .run();
    transaction.commit();
    return folder;
}

// Built once: the benchmark runs several times to size its iterations.
QString twelveHourFolder()
{
    static const QString folder = buildTwelveHourFolder();
    return folder;
}

// The plot, with its scene-graph building reachable without a window.
class OpenedPlot : public CastPlot {
public:
    QSGNode *build(QSGNode *old) { return updatePaintNode(old, nullptr); }
};

bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void BM_OpenTwelveHourCastOnScreen(benchmark::State &state)
{
    const QString folder = twelveHourFolder();
    Registry registry;
    registry.overrideWith(historyProvider, [folder](ProviderRef &) {
        return std::make_unique<HistoryService>(HistorySettings::forFolder(folder));
    });
    ProviderScope::setRoot(&registry);
    {
        CastList list;
        if (!waitFor([&] { return list.rows().size() == 1; })) {
            state.SkipWithError("the cast list never came");
            return;
        }
        OpenedPlot plot;
        plot.setSize({kPlotWidth, 600});
        plot.setCast(&list);
        list.setPlotWidth(kPlotWidth);
        QSGNode *node = nullptr;
        for (auto _ : state) {
            list.open(0); // drops the series shown: the plot waits for the new one
            if (!waitFor([&] { return plot.hasData(); })) {
                state.SkipWithError("the cast never opened");
                break;
            }
            node = plot.build(node);
        }
        state.counters["columns"] = static_cast<double>(list.series().columns.size());
        delete node;
    }
    registry.teardown();
    ProviderScope::setRoot(nullptr);
}
BENCHMARK(BM_OpenTwelveHourCastOnScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

// One display frame of the home page's trend strip: a frame of the bus every 20 ms, a display
// frame every 16 ms, after two minutes of full strip. About one frame in six begins a slot and
// rewrites both lines; the others rewrite the newest slot's vertices.
void BM_TrendStripFrame(benchmark::State &state)
{
    TrendBuffer buffer;
    TrendStripNode node(Qt::blue, Qt::red);
    const QSizeF size(1168, 152);
    std::int64_t now = 0;
    for (; now < 120'000; now += 20)
        buffer.add(now, static_cast<double>(now % 11000), static_cast<double>(now % 5500));
    node.update(buffer, now, size, 11000, 5500);
    for (auto _ : state) {
        now += 16;
        buffer.add(now, static_cast<double>(now % 11000), static_cast<double>(now % 5500));
        node.update(buffer, now, size, 11000, 5500);
    }
}
BENCHMARK(BM_TrendStripFrame);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
