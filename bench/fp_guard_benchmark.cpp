// What the module's floating-point guard costs: the module against the same module built
// without it, side by side on the same blocks of samples, in the default floating-point state
// and in one a host's render thread may well have (flush-to-zero and denormals-are-zero on, as
// renderers often set them, and on Windows the x87 precision 53 a new thread starts at), where
// the guard has to set and restore the registers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/benchmark_names.h"
#include "bench/families.h"
#include "bench/workload.h"
#include "checking/module_path.h"
#include "hostsim/fp_control.h"

namespace bench {

namespace {

struct HostState {
    const char* name;
    hostsim::FpControl control;
};

constexpr HostState kHostStates[] = {
    {"default", hostsim::kDefaultFpControl},
    {"ftz_daz_x87_53", {0x027F, 0x9FC0}},
};

constexpr int kGuardLights[] = {0, 1, 4};

// The module built without the guard, loaded once.
hostsim::ActivatedShader& unguarded() {
    static hostsim::ActivatedShader shader = [] {
        hostsim::ActivatedShader loaded;
        std::string error;
        if (!hostsim::activateShader(
                testsupport::pathFromEnvironment("KORVANTHISEL_UNGUARDED_MODULE",
                                                 KORVANTHISEL_UNGUARDED_MODULE_PATH),
                "korvanthisel", loaded, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        return loaded;
    }();
    return shader;
}

// Each iteration shades one block of samples through the module, then the same block through
// the module without the guard, with the thread in `host` state throughout. The costs come
// from the totals.
void guardCost(benchmark::State& state, const HostState* host, int lights) {
    using Clock = std::chrono::steady_clock;
    Workload& w = workload();
    const hostsim::ActivatedShader& plain = unguarded();
    const hostsim::ActiveScene active(w.scenes.at(lights));
    ShaderInstanceHandle* guarded = newInstance(w.optimised);
    ShaderInstanceHandle* bare = newInstance(plain);
    const SampleInput* samples = w.samples.data();
    ShadingSample record = hostsim::makeSample({});
    Clock::duration withGuard{};
    Clock::duration withoutGuard{};
    std::size_t begin = 0;
#if defined(KORVANTHISEL_HOSTSIM_FP_CONTROL)
    const hostsim::FpControl own = hostsim::readFpControl();
    hostsim::setFpControl(host->control);
#endif
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        shadeBlock(w.optimised, guarded, record, samples, begin);
        const Clock::time_point t1 = Clock::now();
        shadeBlock(plain, bare, record, samples, begin);
        const Clock::time_point t2 = Clock::now();
        withGuard += t1 - t0;
        withoutGuard += t2 - t1;
        begin = (begin + kSideBySideBlock) & (kSamples - 1);
    }
#if defined(KORVANTHISEL_HOSTSIM_FP_CONTROL)
    hostsim::setFpControl(own);
#endif
    benchmark::DoNotOptimize(record.color);
    w.optimised.table.destroy(guarded);
    plain.table.destroy(bare);
    const auto ns = [&state](Clock::duration d) {
        return nanosecondsPerSample(d, state.iterations());
    };
    state.counters["guarded_ns"] = ns(withGuard);
    state.counters["unguarded_ns"] = ns(withoutGuard);
    state.counters["guard_ns"] = ns(withGuard) - ns(withoutGuard);
}

} // namespace

void registerFpGuard() {
    for (const HostState& host : kHostStates) {
        for (int lights : kGuardLights) {
            benchmark::RegisterBenchmark(fpGuardName(host.name, lights).c_str(), guardCost, &host,
                                         lights)
                ->UseRealTime();
        }
    }
}

} // namespace bench
