// The floor: the power functions, logarithms and square roots of the literal steps alone.
// Their arguments are recorded once, by an instrumented copy of the steps run on the
// workload's samples, and replayed by the benchmarks.
#pragma once

#include <cmath>
#include <cstddef>

#include "bench/workload.h"

namespace bench {

// Records the literal steps' calls for every sample and light count into `w.calls`, and
// checks on the way that both module files agree bit for bit with the instrumented steps,
// colour and layer depth. The scenes must be made. Gives whether every sample agreed.
bool recordAndCompare(Workload& w);

// Prints, for each light count, how many of the recorded power functions the module may skip:
// masking powers of base +0 or 1, and layer powers too small to change a bit.
void printCallStatistics(const Workload& w);

// The four library calls the literal steps make for one light, replayed, each result added
// into a sum of its own.
inline void replayCalls(const LightCalls& c, double (&sums)[4]) {
    sums[0] += std::sqrt(c.slantRootArg);
    sums[1] += std::pow(c.layerBase, c.layerExponent);
    sums[2] += std::log(c.layerLogArg);
    sums[3] += std::pow(c.maskBase, c.maskExponent);
}

// The library calls of every light of sample i (the index wraps round the set), replayed.
inline void replaySampleAt(const LightCalls* calls, std::size_t lights, std::size_t i,
                           double (&sums)[4]) {
    const LightCalls* c = calls + (i & (kSamples - 1)) * lights;
    for (std::size_t k = 0; k < lights; ++k) {
        replayCalls(c[k], sums);
    }
}

} // namespace bench
