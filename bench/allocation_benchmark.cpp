// Heap allocations made by evaluations, counted by the process's interposed allocator.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "bench/benchmark_names.h"
#include "bench/families.h"
#include "bench/workload.h"
#include "checking/heap_interposer.h"

namespace bench {

namespace {

// Registers one benchmark that shades samples in a loop through the optimised shader and reports
// heap allocations per evaluation, with the instance's size beside them. The iteration count is
// fixed, so the library does not search for one.
constexpr int kMemoryIterations = 100000;

void countAllocations(benchmark::State& state, int lights) {
    Workload& w = workload();
    const hostsim::ActiveScene active(w.scenes.at(lights));
    ShaderInstanceHandle* instance = newInstance(w.optimised);
    const SampleInput* samples = w.samples.data();
    ShadingSample record = hostsim::makeSample({});
    std::size_t i = 0;
    // Read once the instance and record exist, and again before destroy, so that neither creating
    // nor destroying the instance enters the difference.
    const std::size_t before = heap::allocations();
    for (auto _ : state) {
        shadeSampleAt(w.optimised, instance, record, samples, i);
        ++i;
    }
    const std::size_t made = heap::allocations() - before;
    w.optimised.table.destroy(instance);
    // An average: a single allocation over 100000 iterations gives 0.00001, not zero.
    state.counters["allocs_per_eval"] =
        static_cast<double>(made) / static_cast<double>(state.iterations());
    state.counters["instance_bytes"] = static_cast<double>(sizeof(ShaderInstance));
}

} // namespace

void registerAllocationCount() {
    benchmark::RegisterBenchmark(memoryName().c_str(), countAllocations, kMemoryLights)
        ->Iterations(kMemoryIterations);
}

} // namespace bench
