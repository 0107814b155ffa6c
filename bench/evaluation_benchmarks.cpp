// Evaluation through each module file, the floor alone, and the three side by side.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "bench/benchmark_names.h"
#include "bench/evaluation_benchmarks.h"
#include "bench/families.h"
#include "bench/floor.h"
#include "bench/workload.h"

namespace bench {

// Runs once per benchmark thread. The instance, the scene activation and the record are set up
// before the timed loop, and the instance is released after it, so none of that enters the figure.
void evaluateSamples(benchmark::State& state, const hostsim::ActivatedShader* shader, int lights,
                     bool shared) {
    Workload& w = workload();
    const hostsim::ActiveScene active(w.scenes.at(lights));
    ShaderInstanceHandle* instance = shared ? w.sharedInstance : newInstance(*shader);
    const SampleInput* samples = w.samples.data();
    ShadingSample record = hostsim::makeSample({});
    // Spreads the threads over the samples: thread 0 starts at index 0, thread 3 at 291.
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 97;
    for (auto _ : state) {
        shadeSampleAt(*shader, instance, record, samples, i);
        ++i;
    }
    benchmark::DoNotOptimize(record.color);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    // Other threads may still be shading with the shared instance, so only an instance made above
    // is destroyed here.
    if (!shared) {
        shader->table.destroy(instance);
    }
}

// Each call's result goes into a sum of its own, so the calls are as free to overlap as the
// processor allows.
void libmFloor(benchmark::State& state, int lights) {
    // Entries lie light by light within sample after sample, so the light count is the stride:
    // with 4 lights, sample 10 owns entries 40 to 43.
    const LightCalls* calls = workload().calls[lights].data();
    const auto perSample = static_cast<std::size_t>(lights);
    double sums[4] = {};
    std::size_t i = 0;
    for (auto _ : state) {
        replaySampleAt(calls, perSample, i, sums);
        ++i;
    }
    // Without a use of the sums the compiler could drop the very calls being timed.
    benchmark::DoNotOptimize(sums);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

namespace {

// Evaluation, floor and baseline side by side: each iteration times one block of samples
// through each of the three in turn, so that all three see the same state of the machine.
// The ratios come from the totals.
void sideBySide(benchmark::State& state, int lights) {
    using Clock = std::chrono::steady_clock;
    Workload& w = workload();
    const hostsim::ActiveScene active(w.scenes.at(lights));
    ShaderInstanceHandle* opt = newInstance(w.optimised);
    ShaderInstanceHandle* lit = newInstance(w.literalSteps);
    const SampleInput* samples = w.samples.data();
    const LightCalls* calls = w.calls[lights].data();
    const auto perSample = static_cast<std::size_t>(lights);
    ShadingSample record = hostsim::makeSample({});
    Clock::duration evaluation{};
    Clock::duration floor{};
    Clock::duration literal{};
    double sums[4] = {};
    std::size_t begin = 0;
    for (auto _ : state) {
        // Four clock readings bound three stretches; each inner reading ends one and starts the
        // next, so no work falls between them.
        const Clock::time_point t0 = Clock::now();
        shadeBlock(w.optimised, opt, record, samples, begin);
        const Clock::time_point t1 = Clock::now();
        // The block's calls are contiguous, so one pointer range covers them. With no lights the
        // range is empty and the stretch holds little but the clock's own cost.
        for (const LightCalls* c = calls + begin * perSample;
             c < calls + (begin + kSideBySideBlock) * perSample; ++c) {
            replayCalls(*c, sums);
        }
        const Clock::time_point t2 = Clock::now();
        shadeBlock(w.literalSteps, lit, record, samples, begin);
        const Clock::time_point t3 = Clock::now();
        evaluation += t1 - t0;
        floor += t2 - t1;
        literal += t3 - t2;
        // The mask wraps correctly only if kSamples is a power of two. It must also be a multiple
        // of the block, because the call range above does not wrap inside a block.
        begin = (begin + kSideBySideBlock) & (kSamples - 1);
    }
    benchmark::DoNotOptimize(sums);
    benchmark::DoNotOptimize(record.color);
    w.optimised.table.destroy(opt);
    w.literalSteps.table.destroy(lit);
    const auto ns = [&state](Clock::duration d) {
        return nanosecondsPerSample(d, state.iterations());
    };
    state.counters["eval_ns"] = ns(evaluation);
    state.counters["floor_ns"] = ns(floor);
    state.counters["literal_ns"] = ns(literal);
    // With no lights there are no calls to set the evaluation against, so the ratio is reported as
    // 0 instead of a division by clock noise.
    state.counters["eval/floor"] = lights > 0 ? ns(evaluation) / ns(floor) : 0.0;
    // Above 1 the optimised module is faster: 300 ns literal against 100 ns gives 3.
    state.counters["speed-up"] = ns(literal) / ns(evaluation);
}

} // namespace

void registerEvaluation() {
    Workload& w = workload();
    for (int lights : kLightCounts) {
        benchmark::RegisterBenchmark(evaluateName(false, lights).c_str(), evaluateSamples,
                                     &w.optimised, lights, false)
            ->UseRealTime();
        benchmark::RegisterBenchmark(evaluateName(true, lights).c_str(), evaluateSamples,
                                     &w.literalSteps, lights, false)
            ->UseRealTime();
        // No lights means no recorded calls, hence no floor to time.
        if (lights > 0) {
            benchmark::RegisterBenchmark(floorName(lights).c_str(), libmFloor, lights)
                ->UseRealTime();
        }
    }
}

void registerSideBySide() {
    for (int lights : kLightCounts) {
        benchmark::RegisterBenchmark(sideBySideName(lights).c_str(), sideBySide, lights)
            ->UseRealTime();
    }
}

} // namespace bench
