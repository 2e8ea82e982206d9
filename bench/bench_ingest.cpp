// Gateway ingest: lines per second through the whole path (reads, framing, UTF-8, JSON, channel,
// WinchDataNotifier, and what the program attaches: link state, wire log, alarms, trend) against
// nlohmann's parser alone, and resident memory under a long stream.
#include "alarms/alarm_provider.h"
#include "alarms/annunciator.h"
#include "core/console.h"
#include "gateway/can_client.h"
#include "gateway/winch_provider.h"
#include "history/history_service.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"
#include "trend/trend_provider.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace kestrow;

namespace {

constexpr int kLines = 20000;
constexpr qsizetype kReadSize = 4096;

// A realistic mix: mostly winch status frames, some other traffic on the bus.
std::vector<std::string> makeLines()
{
    std::vector<std::string> lines;
    lines.reserve(kLines);
    char buf[160];
    for (int i = 0; i < kLines; ++i) {
        if (i % 5 == 4) {
            std::snprintf(buf, sizeof buf, R"({"evt":"tx","id":%d,"data":"%02X01007F"})",
                          257 + i % 3, i & 0xFF);
        } else {
            const unsigned speed = static_cast<unsigned>(i * 7 % 11000);
            const unsigned tension = static_cast<unsigned>(i * 3 % 5500);
            const unsigned depth = static_cast<unsigned>(i * 13);
            std::snprintf(buf, sizeof buf, R"({"evt":"rx","id":256,"data":"%04X%04X%08X"})", speed,
                          tension, depth);
        }
        lines.emplace_back(buf);
    }
    return lines;
}

const std::vector<std::string> &lines()
{
    static const std::vector<std::string> all = makeLines();
    return all;
}

// The stream cut into reads of 4 KiB, as a socket delivers them (lines split anywhere).
std::vector<QByteArray> makeReads()
{
    QByteArray stream;
    for (const auto &line : lines()) {
        stream += QByteArray::fromStdString(line);
        stream += '\n';
    }
    std::vector<QByteArray> reads;
    for (qsizetype at = 0; at < stream.size(); at += kReadSize)
        reads.push_back(stream.mid(at, kReadSize));
    return reads;
}

// The display's registry with a client that is never connected (the benchmark is the socket),
// and everything the program attaches to a status frame: the link state, the wire log (on a
// temporary folder), the alarms (silent) and the trend.
struct IngestRig {
    IngestRig()
    {
        PreferencesStore::setBackendPath(home.filePath(QStringLiteral("preferences.json")));
        registry.overrideWith(canClientProvider, [](ProviderRef &ref) {
            auto *channel = new MessageChannel;
            auto made = std::make_unique<CanClient>(*channel);
            channel->setParent(made.get());
            ref.onDispose([raw = made.get()] { raw->dispose(); });
            return made;
        });
        registry.overrideWith(annunciatorProvider,
                              [](ProviderRef &) { return std::make_unique<SilentAnnunciator>(); });
        const QString folder = home.path();
        registry.overrideWith(historyProvider, [folder](ProviderRef &ref) {
            return makeHistoryService(ref, HistorySettings::forFolder(folder));
        });
        registry.notifier(historyProvider);
        watch = registry.watch(winchDataProvider, [this](const WinchData &d) {
            ++records;
            depth = d.depth;
        });
        registry.notifier(alarmProvider);
        registry.read(trendProvider);
        client = &registry.read(canClientProvider);
        emit client->linkUp(); // as in the program, the lines come over a connected link
    }
    ~IngestRig()
    {
        registry.teardown();
        SPUtil::release();
    }
    void feed(const std::vector<QByteArray> &reads)
    {
        for (const QByteArray &read : reads) {
            client->handleData(read);
            QCoreApplication::sendPostedEvents(); // as the event loop does: a receiver-only call
                                                  // never compacts Qt's queue
        }
    }

    QTemporaryDir home;
    Registry registry;
    Subscription watch;
    CanClient *client = nullptr;
    long long records = 0;
    double depth = 0;
};

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * 4; // pages of 4 KiB
}

void BM_Ingest(benchmark::State &state)
{
    const auto reads = makeReads();
    IngestRig rig;
    for (auto _ : state)
        rig.feed(reads);
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["records"] = static_cast<double>(rig.records);
    if (rig.registry.read(winchDataProvider).logs.size() != WinchData::kMaxLogLines)
        state.SkipWithError("the log does not hold 11 lines");
}
BENCHMARK(BM_Ingest)->Unit(benchmark::kMillisecond);

void BM_BareParse(benchmark::State &state)
{
    for (auto _ : state) {
        for (const auto &line : lines()) {
            auto value = nlohmann::ordered_json::parse(line);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);

// Resident size after 10 million lines against after 100,000: the path must not grow.
void BM_IngestResident(benchmark::State &state)
{
    const auto reads = makeReads();
    for (auto _ : state) {
        IngestRig rig;
        for (int pass = 0; pass < 100000 / kLines; ++pass)
            rig.feed(reads);
        const long early = residentKiB();
        for (int pass = 100000 / kLines; pass < 10000000 / kLines; ++pass) {
            rig.feed(reads);
            if (pass % 50 == 0 && std::getenv("KESTROW_RSS_TRACE"))
                std::fprintf(stderr, "%d lines: %ld KiB\n", (pass + 1) * kLines, residentKiB());
        }
        const long late = residentKiB();
        state.counters["rss_100k_KiB"] = static_cast<double>(early);
        state.counters["rss_10M_KiB"] = static_cast<double>(late);
        state.counters["growth_KiB"] = static_cast<double>(late - early);
    }
    state.SetItemsProcessed(state.iterations() * 10000000LL);
}
BENCHMARK(BM_IngestResident)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    console::setSink([](const QString &) {}); // the path's console lines are not measured
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
