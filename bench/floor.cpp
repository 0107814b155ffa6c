/*
 * Runs the samples at each light count through both modules and through an instrumented copy of
 * the literal steps, which logs the arguments of its library calls while the results are compared.
 * Each light yields one record, and the records are kept per light count in sample order, the
 * layout the replay functions index into. The recording has to come before the statistics and the
 * floor benchmarks, which only read it.
 */
#include "bench/floor.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>

#include "checking/bit_compare.h"
#include "reference/literal_steps.h"
#include "shading/sample_evaluation.h"

namespace bench {

namespace {

using testsupport::sameBits;

// The instrumented copy of the literal steps writes down what it passes to the library.
struct RecordingLibm {
    std::vector<LightCalls>* out;
    // Filled field by field as one light is shaded, then reused for the next.
    LightCalls current{};
    double slantRoot(double x) {
        current.slantRootArg = x;
        return std::sqrt(x);
    }
    double layerPower(double x, double y) {
        current.layerBase = x;
        current.layerExponent = y;
        return std::pow(x, y);
    }
    double layerLog(double x) {
        current.layerLogArg = x;
        return std::log(x);
    }
    // Completes the light's record and stores it, so this has to be the last of the four calls;
    // made earlier, it would store values left from the light before.
    double maskPower(double x, double y) {
        current.maskBase = x;
        current.maskExponent = y;
        out->push_back(current);
        return std::pow(x, y);
    }
};

} // namespace

bool recordAndCompare(Workload& w) {
    ShaderInstanceHandle* opt = newInstance(w.optimised);
    ShaderInstanceHandle* lit = newInstance(w.literalSteps);
    // Copied before any evaluation, so the instrumented steps start from the same instance state
    // as the module.
    ShaderInstance literalInstance = *static_cast<ShaderInstance*>(opt);
    bool same = true;
    for (int lights : kLightCounts) {
        const hostsim::ActiveScene active(w.scenes.at(lights));
        std::vector<LightCalls>& calls = w.calls[lights];
        calls.reserve(kSamples * static_cast<std::size_t>(lights));
        RecordingLibm libm{&calls};
        for (const SampleInput& in : w.samples) {
            ShadingSample a = hostsim::makeSample(in);
            ShadingSample b = a;
            ShadingSample c = a;
            w.optimised.table.evaluate(opt, &a);
            w.literalSteps.table.evaluate(lit, &b);
            reference::shade(literalInstance, c, &hostsim::itemInfoService(), libm);
            // After a mismatch the comparisons are skipped, but the shading above still runs, so
            // the recording stays complete.
            same =
                same && sameBits(a.color, c.color) && sameBits(b.color, c.color) &&
                sameBits(static_cast<ShaderInstance*>(opt)->layerDepth, literalInstance.layerDepth);
        }
    }
    w.optimised.table.destroy(opt);
    w.literalSteps.table.destroy(lit);
    return same;
}

void printCallStatistics(const Workload& w) {
    for (const auto& [lights, calls] : w.calls) {
        // At zero lights nothing is recorded, and the percentages below would divide by zero.
        if (calls.empty()) {
            continue;
        }
        const auto fixed = std::count_if(calls.begin(), calls.end(), [](const LightCalls& c) {
            // The bit test accepts +0 alone; comparing with 0.0 would count -0 too.
            return std::bit_cast<std::uint64_t>(c.maskBase) == 0 || c.maskBase == 1.0;
        });
        const auto vanishing = std::count_if(calls.begin(), calls.end(), [](const LightCalls& c) {
            // The power equals exp(g ln h), so its size can be judged from the exponent: h = 0.5
            // and g = 10 give about -6.93, a power near 0.001.
            return c.layerExponent * std::log(c.layerBase) < kLayerPowerNegligibleBelow;
        });
        std::printf("%2d lights: %.1f%% of the masking powers have base +0 or 1, %.1f%% of the "
                    "layer powers have g ln h < %g\n",
                    lights, 100.0 * static_cast<double>(fixed) / static_cast<double>(calls.size()),
                    100.0 * static_cast<double>(vanishing) / static_cast<double>(calls.size()),
                    kLayerPowerNegligibleBelow);
    }
}

} // namespace bench
