// What a light pays when its power function cannot overlap another one.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/benchmark_names.h"
#include "bench/families.h"
#include "bench/workload.h"

namespace bench {

namespace {

// One power function, pow(h, g), over the recorded layer arguments of the 16-light set: made
// independently, and with each call's exponent waiting on the result of the call before (its
// bits ORed with the previous result's bits ANDed with a zero the compiler cannot see). The
// difference is what a light pays when its power function cannot overlap another one.
volatile std::uint64_t zeroBits = 0;

void layerPower(benchmark::State& state, bool chained) {
    const std::vector<LightCalls>& calls = workload().calls[16];
    const std::uint64_t zero = zeroBits;
    double previous = 0.0;
    double sum = 0.0;
    std::size_t i = 0;
    for (auto _ : state) {
        const LightCalls& c = calls[i & (calls.size() - 1)];
        double exponent = c.layerExponent;
        if (chained) {
            exponent = std::bit_cast<double>(std::bit_cast<std::uint64_t>(exponent) |
                                             (std::bit_cast<std::uint64_t>(previous) & zero));
        }
        previous = std::pow(c.layerBase, exponent);
        sum += previous;
        ++i;
    }
    benchmark::DoNotOptimize(sum);
}

} // namespace

void registerPowerChain() {
    for (bool chained : {false, true}) {
        benchmark::RegisterBenchmark(powName(chained).c_str(), layerPower, chained)->UseRealTime();
    }
}

} // namespace bench
