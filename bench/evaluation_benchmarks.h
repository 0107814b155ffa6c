// The benchmark bodies that the evaluation and scaling families share.
#pragma once

#include <benchmark/benchmark.h>

#include "hostsim/module_file.h"

namespace bench {

// Shades samples one per iteration through `shader` at `lights` lights, as the host would:
// each benchmark thread with an instance of its own, or, when `shared`, all of them with the
// workload's shared instance.
void evaluateSamples(benchmark::State& state, const hostsim::ActivatedShader* shader, int lights,
                     bool shared);

// The floor at `lights` lights: the literal steps' library calls of one sample per iteration.
void libmFloor(benchmark::State& state, int lights);

} // namespace bench
