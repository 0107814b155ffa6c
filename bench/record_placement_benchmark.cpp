// The cost of where the host's record lies against a page boundary.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <memory>

#include "bench/benchmark_names.h"
#include "bench/families.h"
#include "bench/workload.h"

namespace bench {

namespace {

// One sample after another at `lights` lights, through the module, with the host's record at
// `offset` bytes into a page. The host gives no alignment beyond 8 bytes, and a store that
// straddles a page costs far more than one that does not.
void recordPlacement(benchmark::State& state, int lights, std::size_t offset) {
    Workload& w = workload();
    const hostsim::ActiveScene active(w.scenes.at(lights));
    ShaderInstanceHandle* instance = newInstance(w.optimised);
    const SampleInput* samples = w.samples.data();
    struct alignas(kPage) TwoPages {
        unsigned char bytes[2 * kPage];
    };
    const auto pages = std::make_unique<TwoPages>();
    const ShadingSample fresh = hostsim::makeSample({});
    std::memcpy(pages->bytes + offset, &fresh, sizeof fresh);
    auto* record = reinterpret_cast<ShadingSample*>(pages->bytes + offset);
    std::size_t i = 0;
    for (auto _ : state) {
        shadeSampleAt(w.optimised, instance, *record, samples, i);
        ++i;
    }
    benchmark::DoNotOptimize(record->color);
    w.optimised.table.destroy(instance);
}

} // namespace

void registerRecordPlacement() {
    for (const RecordPlacement& placement : kRecordPlacements) {
        benchmark::RegisterBenchmark(recordPlacementName(placement).c_str(), recordPlacement,
                                     kPlacementLights, placement.offset)
            ->UseRealTime();
    }
}

} // namespace bench
