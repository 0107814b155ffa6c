// Evaluation through the loaded module, with a host that writes down every call: the worked
// sample against its published values, what the module leaves alone in the record, and the
// order of its calls to the host for scenes of every size.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "checking/bit_compare.h"
#include "checking/recording_host.h"
#include "checking/sample_text.h"
#include "checking/steps.h"
#include "recorded_shader_test.h"
#include "reference/oracle.h"
#include "test_support.h"
#include "worked_sample.h"

namespace {

using recording_host::Light;
using testsupport::kWorkedLight;
using testsupport::kWorkedSample;
using testsupport::kWorkedValues;
using testsupport::LightSample;
using testsupport::sameVec;
using testsupport::SampleInput;

// Within the given number of significant digits of `expected`.
void expectSignificant(double actual, double expected, int digits) {
    const double magnitude = std::floor(std::log10(std::fabs(expected)));
    const double tolerance = 0.5 * std::pow(10.0, magnitude - (digits - 1));
    EXPECT_NEAR(actual, expected, tolerance);
}

// The shader activated with the recording host's lookup, so that every instance's time step
// hands the module the recording host's item service.
using RecordedEvaluation = testsupport::RecordedShaderTest;

TEST_F(RecordedEvaluation, WorkedSampleGivesThePublishedValues) {
    recording_host::reset({Light::answering(kWorkedLight)});
    const ShadingSample record = evaluate(kWorkedSample);

    EXPECT_EQ(instance->layerDepth, kWorkedValues.layerDepth);
    const std::vector<recording_host::Call>& calls = recording_host::calls();
    ASSERT_EQ(calls.size(), 3u) << recording_host::transcript();
    const Vec3 queried = calls[1].point;
    EXPECT_EQ(queried.x, kWorkedValues.liftedPoint.x);
    expectSignificant(queried.y, kWorkedValues.liftedPoint.y, 8);
    EXPECT_EQ(queried.z, kWorkedValues.liftedPoint.z);
    expectSignificant(record.color.x, kWorkedValues.color.x, 8);
    expectSignificant(record.color.y, kWorkedValues.color.y, 8);
    expectSignificant(record.color.z, kWorkedValues.color.z, 8);
    EXPECT_EQ(record.luminous, 1.0);
    EXPECT_EQ(record.diffuse, 0.0);
    EXPECT_EQ(record.specular, 0.0);

    // Each sum on its own, by zeroing the other level and using a white surface.
    SampleInput specularOnly = kWorkedSample;
    specularOnly.diffuse = 0.0;
    expectSignificant(evaluate(specularOnly).color.x, kWorkedValues.specularSum, 8);
    SampleInput diffuseOnly = kWorkedSample;
    diffuseOnly.specular = 0.0;
    diffuseOnly.color = Vec3{1, 1, 1};
    expectSignificant(evaluate(diffuseOnly).color.y, kWorkedValues.diffuseSum, 8);
}

TEST_F(RecordedEvaluation, LeavesEveryOtherByteOfTheRecordAlone) {
    recording_host::reset(
        {Light::answering(kWorkedLight), Light::answering({{0.6, -0.8, 0}, {0.5, 0.5, 0.5}})});

    for (int fill : {0x00, 0xA5, 0xFF}) {
        SCOPED_TRACE("fill byte " + std::to_string(fill));
        ShadingSample record;
        std::memset(&record, fill, sizeof(record));
        record.position = kWorkedSample.position;
        record.normal = kWorkedSample.normal;
        record.color = kWorkedSample.color;
        record.luminous = 0.25;
        record.diffuse = 0.75;
        record.specular = 0.5;
        record.roughness = 0.3;
        record.illuminate = recording_host::illuminate;
        ShadingSample before;
        std::memcpy(&before, &record, sizeof(record));

        shader.table.evaluate(instance, &record);

        const auto* now = reinterpret_cast<const unsigned char*>(&record);
        const auto* was = reinterpret_cast<const unsigned char*>(&before);
        const std::size_t writtenBegin = offsetof(ShadingSample, color);
        const std::size_t writtenEnd = offsetof(ShadingSample, specular) + sizeof(double);
        for (std::size_t i = 0; i < sizeof(ShadingSample); ++i) {
            if (i < writtenBegin || i >= writtenEnd) {
                ASSERT_EQ(now[i], was[i]) << "byte " << i << " changed";
            }
        }
    }
}

// The time step looks the item service up once; every evaluation then walks the lights from
// first(1, null), queries each at the lifted point and asks for the next, in order, for
// scenes of every size up to 40 lights; and the colour is the literal steps' for the answers.
TEST_F(RecordedEvaluation, WalksTheLightsInOrderAndQueriesEachAtTheLiftedPoint) {
    ASSERT_EQ(shader.table.newTime(instance, 0, 0.0), nullptr);
    ASSERT_EQ(recording_host::transcript(), "lookup(LW Item Info, 0)\n");

    const LightSample answers[] = {
        {{0, -1, 0}, {1, 0, 0}}, {{0.6, -0.8, 0}, {0, 1, 0}}, {{0, -0.8, -0.6}, {0, 0, 1}}};
    const SampleInput in{{1, 2, 3}, {0, 2, 0}, {1, 1, 1}, 0.8, 1.0, 1.0, 0.5};
    // d = (1 - 0.8) * 100; P = (N̂ * d) * 0.001 + position, with N̂ = (0, 1, 0).
    const double d = (1.0 - 0.8) * 100.0;
    const Vec3 lifted{1.0, (1.0 * d) * 0.001 + 2.0, 3.0};

    for (std::size_t count = 0; count <= 40; ++count) {
        SCOPED_TRACE("lights: " + std::to_string(count));
        std::vector<Light> lights;
        std::vector<LightSample> seen;
        for (std::size_t i = 0; i < count; ++i) {
            lights.push_back(Light::answering(answers[i % 3]));
            seen.push_back(answers[i % 3]);
        }
        recording_host::reset(lights);
        const ShadingSample record = evaluate(in);
        EXPECT_EQ(recording_host::checkWalk(lifted), "") << recording_host::transcript();
        const reference::Result want = testsupport::steps(in, seen);
        EXPECT_TRUE(sameVec(record.color, want.color)) << record.color << " vs " << want.color;
    }
}

TEST_F(RecordedEvaluation, WithoutTheServiceTheSceneHasNoLightsAndNothingIsCalled) {
    recording_host::reset({Light::answering(kWorkedLight)}, false);
    ASSERT_EQ(shader.table.newTime(instance, 0, 0.0), nullptr);
    recording_host::clearCalls();
    const ShadingSample record =
        evaluate({{0, 0, 0}, {0, 1, 0}, {0.8, 0.6, 0.4}, 0.3, 0.9, 0.7, 0.5});
    EXPECT_EQ(recording_host::transcript(), "");
    EXPECT_TRUE(testsupport::isPositiveZero(record.color)) << record.color;
    EXPECT_EQ(record.luminous, 1.0);
    EXPECT_EQ(record.diffuse, 0.0);
    EXPECT_EQ(record.specular, 0.0);
}

} // namespace
