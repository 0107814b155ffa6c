// Evaluation on 1, 2, 4 ... all cores, with one instance per thread and one shared instance,
// against the floor on as many; and each core's own rate alone against its rate with every
// core busy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <limits>

#include "bench/benchmark_names.h"
#include "bench/evaluation_benchmarks.h"
#include "bench/families.h"
#include "bench/pinned_workers.h"
#include "bench/workload.h"

namespace bench {

namespace {

#if defined(__linux__)
constexpr int kPerCoreIterations = 4;

// Each core's rate with all running over its rate alone in the slice just before, summed over
// the cores: what running together costs, with the cores' own differences taken out.
void perCoreScaling(benchmark::State& state, PinnedWorkers::Work work) {
    constexpr std::chrono::milliseconds kSlice{20};
    const int cores = coreCount();
    Workload& w = workload();
    PinnedWorkers workers(w, cores);
    if (!workers.pinned()) {
        state.SkipWithError("a worker could not be pinned to its core");
        return;
    }
    double alone = 0.0;
    double together = 0.0;
    double fastest = 0.0;
    double slowest = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        for (int core = 0; core < cores; ++core) {
            const double rate = workers.run(work, core, core + 1, kSlice)[0];
            const double all = workers.run(work, 0, cores, kSlice)[static_cast<std::size_t>(core)];
            alone += rate;
            together += all;
            fastest = std::max(fastest, rate);
            slowest = std::min(slowest, rate);
        }
    }
    state.counters["efficiency"] = together / alone;
    state.counters["fastest_alone_ns"] = 1e9 / fastest;
    state.counters["slowest_alone_ns"] = 1e9 / slowest;
    state.counters["cores"] = cores;
}
#endif

} // namespace

void registerScaling() {
    Workload& w = workload();
    for (int threads : threadCounts()) {
        benchmark::RegisterBenchmark(scalingName(kOwnInstance).c_str(), evaluateSamples,
                                     &w.optimised, kScalingLights, false)
            ->UseRealTime()
            ->Threads(threads);
        benchmark::RegisterBenchmark(scalingName(kSharedInstance).c_str(), evaluateSamples,
                                     &w.optimised, kScalingLights, true)
            ->UseRealTime()
            ->Threads(threads);
        benchmark::RegisterBenchmark(scalingName(kFloorAlone).c_str(), libmFloor, kScalingLights)
            ->UseRealTime()
            ->Threads(threads);
    }
}

void registerPerCoreScaling() {
#if defined(__linux__)
    benchmark::RegisterBenchmark(perCoreScalingName(kOwnInstance).c_str(), perCoreScaling,
                                 PinnedWorkers::Work::Evaluate)
        ->Iterations(kPerCoreIterations);
    benchmark::RegisterBenchmark(perCoreScalingName(kFloorAlone).c_str(), perCoreScaling,
                                 PinnedWorkers::Work::Floor)
        ->Iterations(kPerCoreIterations);
#endif
}

} // namespace bench
