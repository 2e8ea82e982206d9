// Cost of evaluating every alarm for one status frame, on the event loop's path.
#include "alarms/alarm_evaluator.h"
#include "services/console.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using kestrow::AlarmEvaluator;
using std::chrono::milliseconds;

// A winch hauling at a steady 8 frames in 10: every alarm evaluated, none changes.
void BM_EvaluateFrameAllNormal(benchmark::State &state)
{
    AlarmEvaluator evaluator;
    std::int64_t t = 0;
    double depth = 100;
    for (auto _ : state) {
        t += 20;
        depth += 0.5;
        evaluator.frame(6000 + static_cast<double>(t % 7), 3000 + static_cast<double>(t % 11),
                        depth, milliseconds(t));
        benchmark::DoNotOptimize(evaluator);
    }
}
BENCHMARK(BM_EvaluateFrameAllNormal);

// Tension over the alarm and chattering inside the band: active alarms, peaks tracked.
void BM_EvaluateFrameWhileActive(benchmark::State &state)
{
    kestrow::console::setSink([](const QString &) {}); // the one raise line
    AlarmEvaluator evaluator;
    std::int64_t t = 0;
    for (auto _ : state) {
        t += 20;
        evaluator.frame(10100 + static_cast<double>(t % 50), 5050 + static_cast<double>(t % 60),
                        100, milliseconds(t));
        if (!evaluator.events().empty())
            evaluator.takeEvents();
        benchmark::DoNotOptimize(evaluator);
    }
    kestrow::console::setSink({});
}
BENCHMARK(BM_EvaluateFrameWhileActive);

} // namespace

BENCHMARK_MAIN();
