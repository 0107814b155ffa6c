// The loaded module against the literal steps, to the bit, over a large random and adversarial
// set: not-a-number values of either sign, infinities, signed zeros, subnormals and huge
// values in every input, unusual instance parameters, and scenes of 0 to 40 distant and point
// lights, so that every way of splitting the lights into runs is crossed. Besides the colour
// and the layer depth, the point every light is queried at is compared with the steps' lifted
// point, and the order of the queries with the steps' walk.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "adversarial_set.h"
#include "checking/bit_compare.h"
#include "checking/recording_host.h"
#include "checking/sample_text.h"
#include "checking/steps.h"
#include "recorded_shader_test.h"
#include "reference/oracle.h"
#include "test_support.h"
#include "worked_sample.h"

namespace {

using testsupport::LightSample;
using testsupport::SampleInput;

using testsupport::sameVec;

using recording_host::Light;

// Every light the module queries is answered, and the query written down, by the recording
// host.
using DifferentialTest = testsupport::RecordedShaderTest;

TEST_F(DifferentialTest, ColourDepthAndQueryPointsMatchTheStepsOnALargeAdversarialSet) {
    testsupport::AdversarialSet set(instance->lambertShare, instance->lobeWeight);
    constexpr int kSamples = 200000;
    for (int i = 0; i < kSamples; ++i) {
        const testsupport::AdversarialCase c = set.next();
        const SampleInput& in = c.in;
        const hostsim::Scene& lit = c.scene;
        std::vector<Light> lights;
        for (const hostsim::Light& l : lit.lights) {
            lights.push_back(Light::standingIn(l));
        }
        const double a = c.a;
        const double b = c.b;
        instance->lambertShare = a;
        instance->lobeWeight = b;

        recording_host::reset(lights);
        const ShadingSample record = evaluate(in);
        const reference::Result want = testsupport::steps(in, lit, a, b);

        ASSERT_TRUE(sameVec(record.color, want.color))
            << "sample " << i << ": " << testsupport::describe(c) << "\nmodule " << record.color
            << ", steps " << want.color;
        ASSERT_EQ(recording_host::checkWalk(want.liftedPoint), "")
            << "sample " << i << ": " << testsupport::describe(c);
        ASSERT_TRUE(testsupport::sameDouble(instance->layerDepth, want.layerDepth))
            << "sample " << i;
        ASSERT_EQ(record.luminous, 1.0);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(record.diffuse), 0u);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(record.specular), 0u);
    }
}

// The layer power h^g fades from 1 to nothing as the slant g grows, through the range where
// its result no longer changes h^g − 1, into subnormals and then zero. Slants across all of
// it, for the creation attenuation base and for bases near 0 and near 1, on one light and on a
// run of three, agree to the bit with the steps.
TEST_F(DifferentialTest, AgreesToTheBitWhereTheLayerPowerFadesToNothing) {
    struct Parameters {
        double a, b;
    };
    static const Parameters parameters[] = {{0.5, 0.7}, {0.0, 1.0 - 1e-9}, {1.0 - 1e-9, 0.5}};
    static const double cosines[] = {0.9999, 0.9, 0.5, 0.1, 0.01};
    for (const Parameters& p : parameters) {
        instance->lambertShare = p.a;
        instance->lobeWeight = p.b;
        for (const double cL : cosines) {
            const LightSample light{{0.0, -cL, -std::sqrt(1.0 - cL * cL)}, {1.0, 0.5, 0.25}};
            for (const std::size_t count : {std::size_t{1}, std::size_t{3}}) {
                const std::vector<LightSample> lights(count, light);
                recording_host::reset(std::vector<Light>(count, Light::answering(light)));
                for (int step = 0; step <= 2000; ++step) {
                    const SampleInput in{{0.0, 0.0, 0.0},
                                         {0.0, 1.0, 0.0},
                                         {0.8, 0.6, 0.4},
                                         step / 2000.0,
                                         1.0,
                                         1.0,
                                         0.5};
                    const ShadingSample record = evaluate(in);
                    const reference::Result want = testsupport::steps(in, lights, p.a, p.b);
                    ASSERT_TRUE(sameVec(record.color, want.color))
                        << "a " << p.a << ", b " << p.b << ", lights " << count << ": "
                        << testsupport::describe(in, lights) << "\nmodule " << record.color
                        << ", steps " << want.color;
                }
            }
        }
    }
}

// A run of lights of odd length is worked on in pairs, the last one beside a padding light
// whose results must never reach the sums. An evaluation just before, whose masking powers are
// not numbers or infinite, leaves such values behind on the stack where the padding light's
// would be; the odd runs that follow still agree to the bit with the steps. The stand-in host
// answers here: its light queries, made between the two, leave that part of the stack alone.
class OddRunTest : public testsupport::ShaderTest {};

TEST_F(OddRunTest, AnOddRunOfLightsAfterNonFiniteMaskingPowersAgreesWithTheSteps) {
    struct Priming {
        const char* name;
        double roughness; // gives the masking exponent 0.0625 / roughness
    };
    static const Priming primings[] = {
        {"roughness not a number", testsupport::kNaN},
        {"roughness -0, exponent -infinity", -0.0},
        {"roughness -1e-300, exponent -infinity", -1e-300},
    };
    static const std::size_t oddCounts[] = {3, 5, 15, 17, 33};
    ShaderInstance* instance = create();
    ASSERT_NE(instance, nullptr);
    const LightSample primingLight{{0.0, -0.96, 0.28}, {1.0, 1.0, 1.0}}; // masking term 0.56
    hostsim::Scene primingScene;
    testsupport::fillScene(primingScene, std::vector<LightSample>(16, primingLight));
    for (const Priming& p : primings) {
        const SampleInput priming{{0, 0, 0}, {0, 1, 0}, {1, 1, 1}, 0.5, 1, 1, p.roughness};
        for (const std::size_t count : oddCounts) {
            std::vector<LightSample> lights;
            for (std::size_t k = 0; k < count; ++k) {
                const double t = static_cast<double>(k) / static_cast<double>(count);
                lights.push_back({{0.6 * t - 0.3, -0.8, 0.2 - 0.5 * t}, {1.0, 0.5 + t, 0.25}});
            }
            testsupport::fillScene(scene, lights);
            const SampleInput in{{0, 0, 0}, {0, 1, 0}, {0.8, 0.6, 0.4}, 0.5, 1, 1, 0.5};
            ShadingSample primed = testsupport::recordOf(priming);
            ShadingSample record = testsupport::recordOf(in);
            {
                const hostsim::ActiveScene active(primingScene);
                shader.table.evaluate(instance, &primed);
            }
            shader.table.evaluate(instance, &record);
            const reference::Result want =
                testsupport::steps(in, lights, instance->lambertShare, instance->lobeWeight);
            EXPECT_TRUE(sameVec(record.color, want.color))
                << "after " << p.name << ", " << count
                << " lights: " << testsupport::describe(in, lights) << "\nmodule " << record.color
                << ", steps " << want.color;
        }
    }
}

} // namespace
