// What every benchmark runs on: a fixed set of samples, a scene for each light count, the two
// module files (the module and the baseline built from the literal steps), and the arguments
// the literal steps pass to the library on those samples, from which the floor is replayed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "host/shading_sample.h"
#include "hostsim/module_file.h"
#include "hostsim/scene.h"
#include "module/shader_instance.h"

namespace bench {

constexpr int kLightCounts[] = {0, 1, 4, 16};
constexpr std::size_t kSamples = 1024; // a power of two: the loops wrap with a mask

// The host's fields of one sample, as the benchmark writes them into the record before each
// call (evaluation overwrites colour and levels).
using SampleInput = hostsim::SampleFields;

// The arguments of the four calls the literal steps make for one light, in call order:
// sqrt(1 - cL^2), pow(h, g), ln h, pow(G, 0.0625 / rho).
struct LightCalls {
    double slantRootArg;
    double layerBase;
    double layerExponent;
    double layerLogArg;
    double maskBase;
    double maskExponent;
};

struct Workload {
    std::vector<SampleInput> samples;
    std::map<int, hostsim::Scene> scenes;         // per light count
    std::map<int, std::vector<LightCalls>> calls; // per light count, sample after sample
    hostsim::ActivatedShader optimised;
    hostsim::ActivatedShader literalSteps;
    ShaderInstanceHandle* sharedInstance = nullptr; // one instance for every thread at once
};

// The workload of this run: set once before any benchmark is registered, never changed while
// one runs.
Workload& workload();
void setWorkload(Workload& w);

// Realistic samples: normals over the whole sphere, a quarter of them not of unit length;
// roughness in (0, 1], luminosity and levels in [0, 1]. Fixed seed.
std::vector<SampleInput> makeSamples();

// `lights` distant lights from every side, so that each sample has lights in front and behind.
// Fixed seed for each light count.
hostsim::Scene makeScene(int lights);

// The cores the scaling runs go up to: every one the machine reports, at least one.
int coreCount();

// The thread counts of the scaling runs: the powers of two below the core count, then it.
std::vector<int> threadCounts();

// A new instance of `shader`, created and given its first time step; ends the process when
// the module refuses.
ShaderInstanceHandle* newInstance(const hostsim::ActivatedShader& shader);

// Shades sample i of the set (the index wraps round it) through `shader`, as the host would:
// the host's fields are written into the record, then the shader is called.
inline void shadeSampleAt(const hostsim::ActivatedShader& shader, ShaderInstanceHandle* instance,
                          ShadingSample& record, const SampleInput* samples, std::size_t i) {
    hostsim::writeFields(record, samples[i & (kSamples - 1)]);
    shader.table.evaluate(instance, &record);
}

// The samples a side-by-side iteration shades through each contender in turn.
constexpr std::size_t kSideBySideBlock = 64;

// Shades the kSideBySideBlock samples from `begin` on through `shader`.
inline void shadeBlock(const hostsim::ActivatedShader& shader, ShaderInstanceHandle* instance,
                       ShadingSample& record, const SampleInput* samples, std::size_t begin) {
    for (std::size_t i = begin; i < begin + kSideBySideBlock; ++i) {
        shadeSampleAt(shader, instance, record, samples, i);
    }
}

// Nanoseconds a sample: `total` spent on `blocks` side-by-side blocks.
inline double nanosecondsPerSample(std::chrono::steady_clock::duration total, std::int64_t blocks) {
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(total).count()) /
           (static_cast<double>(blocks) * static_cast<double>(kSideBySideBlock));
}

} // namespace bench
