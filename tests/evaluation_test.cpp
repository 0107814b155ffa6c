// Evaluation through the loaded module: the reference sample, the edge cases, what the module
// leaves alone in the record, the order of its calls to the host, and agreement bit for bit
// with a literal transcription of the steps over many samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "reference/oracle.h"
#include "sample_cases.h"
#include "sample_draw.h"
#include "test_support.h"

namespace {

using reference::LightSample;
using reference::SampleInput;
using testsupport::sameDouble;
using testsupport::sameVec;

using testsupport::kInf;
using testsupport::kNaN;

const SampleInput kReferenceSample{{0, 0, 0}, {0, 1, 0}, {0.8, 0.6, 0.4}, 0.5, 1.0, 1.0, 0.5};
const LightSample kReferenceLight{{0, -0.96, 0.28}, {1, 1, 1}};

// Within the given number of significant digits of `expected`.
void expectSignificant(double actual, double expected, int digits) {
    const double magnitude = std::floor(std::log10(std::fabs(expected)));
    const double tolerance = 0.5 * std::pow(10.0, magnitude - (digits - 1));
    EXPECT_NEAR(actual, expected, tolerance);
}

class EvaluationTest : public testsupport::ShaderTest {
  protected:
    struct Outcome {
        ShadingSample record;
        double layerDepth;
    };

    Outcome run(const SampleInput& in, const std::vector<LightSample>& lights) {
        if (instance_ == nullptr) {
            instance_ = create();
        }
        testsupport::fillScene(scene, lights);
        ShadingSample record = testsupport::recordOf(in);
        shader.table.evaluate(instance_, &record);
        return Outcome{record, instance_->layerDepth};
    }

  private:
    ShaderInstance* instance_ = nullptr;
};

// Query points seen by a recording illuminate, which otherwise answers as the stand-in host.
std::vector<Vec3> queriedPoints;
int32_t HOST_CALL recordingIlluminate(ItemId light, const Vec3* position, Vec3* direction,
                                      Vec3* colour) {
    queriedPoints.push_back(*position);
    return hostsim::illuminate(light, position, direction, colour);
}

TEST_F(EvaluationTest, ReferenceSampleMatchesItsPublishedValues) {
    ShaderInstance* instance = create();
    ASSERT_NE(instance, nullptr);
    testsupport::fillScene(scene, {kReferenceLight});
    ShadingSample record = testsupport::recordOf(kReferenceSample);
    record.illuminate = recordingIlluminate;
    queriedPoints.clear();
    shader.table.evaluate(instance, &record);

    EXPECT_EQ(instance->layerDepth, 50.0);
    ASSERT_EQ(queriedPoints.size(), 1u);
    EXPECT_EQ(queriedPoints[0].x, 0.0);
    expectSignificant(queriedPoints[0].y, 0.05, 8);
    EXPECT_EQ(queriedPoints[0].z, 0.0);
    expectSignificant(record.color.x, 0.45648356, 8);
    expectSignificant(record.color.y, 0.35910139, 8);
    expectSignificant(record.color.z, 0.26171922, 8);
    EXPECT_EQ(record.luminous, 1.0);
    EXPECT_EQ(record.diffuse, 0.0);
    EXPECT_EQ(record.specular, 0.0);

    // Each sum on its own, by zeroing the other level and using a white surface.
    SampleInput specularOnly = kReferenceSample;
    specularOnly.diffuse = 0.0;
    expectSignificant(run(specularOnly, {kReferenceLight}).record.color.x, 0.066954894, 8);
    SampleInput diffuseOnly = kReferenceSample;
    diffuseOnly.specular = 0.0;
    diffuseOnly.color = Vec3{1, 1, 1};
    expectSignificant(run(diffuseOnly, {kReferenceLight}).record.color.y, 0.48691083, 8);
}

// One edge case: a sample, its lights, and what must hold of the written colour beyond
// agreeing with the literal steps.
struct EdgeCase {
    const char* name;
    SampleInput sample;
    std::vector<LightSample> lights;
    std::function<void(const Vec3& color, double layerDepth)> check;
};

void expectColor(const Vec3& color, double r, double g, double b) {
    EXPECT_TRUE(sameDouble(color.x, r) && sameDouble(color.y, g) && sameDouble(color.z, b))
        << "colour " << color << ", expected (" << r << ", " << g << ", " << b << ")";
}

// Specular-only and diffuse-only variants of a sample, to look at one sum at a time.
SampleInput specularOnly(SampleInput s) {
    s.diffuse = 0.0;
    s.specular = 1.0;
    return s;
}
SampleInput diffuseOnly(SampleInput s) {
    s.color = Vec3{1, 1, 1};
    s.diffuse = 1.0;
    s.specular = 0.0;
    return s;
}
SampleInput withNormal(SampleInput s, Vec3 n) {
    s.normal = n;
    return s;
}
SampleInput withLuminous(SampleInput s, double luminous) {
    s.luminous = luminous;
    return s;
}
SampleInput withRoughness(SampleInput s, double roughness) {
    s.roughness = roughness;
    return s;
}

const Vec3 kWhite{1, 1, 1};

std::vector<EdgeCase> edgeCases() {
    const SampleInput ref = kReferenceSample;
    return {
        {"no lights", ref, {}, [](const Vec3& c, double) { expectColor(c, 0.0, 0.0, 0.0); }},
        {"luminous 0 gives depth 100",
         withLuminous(ref, 0.0),
         {kReferenceLight},
         [](const Vec3&, double d) { EXPECT_EQ(d, 100.0); }},
        {"luminous just below 1 gives depth 0.05",
         withLuminous(ref, 1.0 - 1e-6),
         {kReferenceLight},
         [](const Vec3&, double d) { EXPECT_EQ(d, 0.05); }},
        {"luminous above 1 gives depth 0.05",
         withLuminous(ref, 7.5),
         {kReferenceLight},
         [](const Vec3&, double d) { EXPECT_EQ(d, 0.05); }},
        {"luminous not a number gives depth 0.05",
         withLuminous(ref, kNaN),
         {kReferenceLight},
         [](const Vec3&, double d) { EXPECT_EQ(d, 0.05); }},
        {"unit normal, light along -n: no specular",
         specularOnly(ref),
         {{{0, -1, 0}, kWhite}},
         [](const Vec3& c, double) { expectColor(c, 0.0, 0.0, 0.0); }},
        {"unit normal, light along -n: diffuse is the Lambert share",
         diffuseOnly(ref),
         {{{0, -1, 0}, {1, 2, 4}}},
         [](const Vec3& c, double) { expectColor(c, 0.5, 1.0, 1.0); }},
        // With F = 0 the diffuse sum is the Lambert share alone (0.5 for a white light
        // straight on); a non-zero F adds the sheen lobe on top.
        {"normal of length 0.5, light along -n/k: cL = 0.5 keeps a layer factor",
         diffuseOnly(withNormal(ref, {0, 0.5, 0})),
         {{{0, -1, 0}, kWhite}},
         [](const Vec3& c, double) { EXPECT_GT(c.x, 0.5); }},
        {"normal of length 2, light along -n/k: cL = 2 leaves no layer factor",
         diffuseOnly(withNormal(ref, {0, 2, 0})),
         {{{0, -1, 0}, kWhite}},
         [](const Vec3& c, double) { expectColor(c, 0.5, 0.5, 0.5); }},
        {"light behind the surface: no Lambert term, nearly no layer",
         diffuseOnly(ref),
         {{{0, 0.6, 0.8}, kWhite}},
         [](const Vec3& c, double) {
             EXPECT_GE(c.x, 0.0);
             EXPECT_LT(c.x, 1e-4);
         }},
        {"normal along the view axis: no specular",
         specularOnly(withNormal(ref, {0, 0, 1})),
         {{{0, -0.6, -0.8}, kWhite}},
         [](const Vec3& c, double) { expectColor(c, 0.0, 0.0, 0.0); }},
        {"zero normal: no specular",
         specularOnly(withNormal(ref, {0, 0, 0})),
         {{{0, -0.6, -0.8}, kWhite}},
         [](const Vec3& c, double) { expectColor(c, 0.0, 0.0, 0.0); }},
        {"light along (0, 0, -1): zero half vector, no specular",
         specularOnly(withNormal(ref, {0, 0.6, 0.8})),
         {{{0, 0, -1}, kWhite}},
         [](const Vec3& c, double) { expectColor(c, 0.0, 0.0, 0.0); }},
        {"roughness 1",
         withRoughness(ref, 1.0),
         {kReferenceLight},
         [](const Vec3& c, double) { EXPECT_GT(c.x, 0.45648356); }},
        {"negative light colour gives a negative result",
         ref,
         {{{0, -0.96, 0.28}, {-1, -2, -3}}},
         [](const Vec3& c, double) {
             EXPECT_LT(c.x, 0.0);
             EXPECT_LT(c.y, c.x);
         }},
        {"bright light is capped at exactly 1",
         ref,
         {{{0, -0.96, 0.28}, {10, 10, 0.5}}},
         [](const Vec3& c, double) {
             EXPECT_EQ(c.x, 1.0);
             EXPECT_EQ(c.y, 1.0);
             EXPECT_LT(c.z, 1.0);
         }},
        {"not-a-number colour passes uncapped",
         ref,
         {{{0, -0.96, 0.28}, {kNaN, kInf, 1}}},
         [](const Vec3& c, double) {
             EXPECT_TRUE(std::isnan(c.x));
             EXPECT_EQ(c.y, 1.0);
         }},
    };
}

TEST_F(EvaluationTest, EdgeCasesAgreeWithTheStepsAndHoldTheirProperties) {
    for (const EdgeCase& c : edgeCases()) {
        SCOPED_TRACE(std::string(c.name) + ": " + testsupport::describe(c.sample, c.lights));
        const Outcome out = run(c.sample, c.lights);
        const reference::Result expected = reference::evaluate(c.sample, c.lights);
        EXPECT_TRUE(sameVec(out.record.color, expected.color))
            << "module " << out.record.color << ", steps " << expected.color;
        EXPECT_EQ(out.layerDepth, expected.layerDepth);
        EXPECT_EQ(out.record.luminous, 1.0);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(out.record.diffuse), 0u);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(out.record.specular), 0u);
        c.check(out.record.color, out.layerDepth);
    }
}

TEST_F(EvaluationTest, LeavesEveryOtherByteOfTheRecordAlone) {
    ShaderInstance* instance = create();
    ASSERT_NE(instance, nullptr);
    testsupport::fillScene(scene, {kReferenceLight, {{0.6, -0.8, 0}, {0.5, 0.5, 0.5}}});

    for (int fill : {0x00, 0xA5, 0xFF}) {
        SCOPED_TRACE("fill byte " + std::to_string(fill));
        ShadingSample record;
        std::memset(&record, fill, sizeof(record));
        record.position = kReferenceSample.position;
        record.normal = kReferenceSample.normal;
        record.color = kReferenceSample.color;
        record.luminous = 0.25;
        record.diffuse = 0.75;
        record.specular = 0.5;
        record.roughness = 0.3;
        record.illuminate = hostsim::illuminate;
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

// A host that logs every call the module makes to it, in order.
namespace logging_host {

std::vector<std::string> log;
const Vec3 kDirections[] = {{0, -1, 0}, {0.6, -0.8, 0}, {0, -0.8, -0.6}};
const Vec3 kColours[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
char lights[3];

std::string name(ItemId item) {
    if (item == nullptr) {
        return "null";
    }
    return "L" + std::to_string(static_cast<char*>(item) - lights);
}

ItemId HOST_CALL first(int32_t type, ItemId item) {
    log.push_back("first(" + std::to_string(type) + ", " + name(item) + ")");
    return type == ITEM_TYPE_LIGHT && item == nullptr ? &lights[0] : nullptr;
}

ItemId HOST_CALL next(ItemId item) {
    log.push_back("next(" + name(item) + ")");
    const auto index = static_cast<char*>(item) - lights;
    return index + 1 < 3 ? &lights[index + 1] : nullptr;
}

const ItemInfoService service{first, next};
bool offered = true;

void* HOST_CALL lookup(const char* serviceName, int32_t useMode) {
    log.push_back(std::string("lookup(") + serviceName + ", " + std::to_string(useMode) + ")");
    return offered ? const_cast<ItemInfoService*>(&service) : nullptr;
}

int32_t HOST_CALL illuminate(ItemId light, const Vec3* position, Vec3* direction, Vec3* colour) {
    std::ostringstream os;
    os.precision(17);
    os << "illuminate(" << name(light) << ", " << *position << ")";
    log.push_back(os.str());
    const auto index = static_cast<char*>(light) - lights;
    *direction = kDirections[index];
    *colour = kColours[index];
    return 0;
}

} // namespace logging_host

// Each test starts its own time step and reads the host's log from there.
class CallOrderTest : public testsupport::ShaderTest {
  protected:
    CallOrderTest() : ShaderTest(logging_host::lookup) {}

    void SetUp() override {
        logging_host::offered = true;
        ShaderTest::SetUp();
        instance = create();
        ASSERT_NE(instance, nullptr);
        logging_host::log.clear();
    }

    ShaderInstanceHandle* instance = nullptr;
};

TEST_F(CallOrderTest, WalksTheLightsInOrderAndQueriesEachAtTheLiftedPoint) {
    ASSERT_EQ(shader.table.newTime(instance, 0, 0.0), nullptr);
    ShadingSample record = hostsim::makeSample({1, 2, 3}, {0, 2, 0}, {1, 1, 1}, 0.8, 1.0, 1.0, 0.5);
    record.illuminate = logging_host::illuminate;
    shader.table.evaluate(instance, &record);

    // d = (1 - 0.8) * 100; P = (N̂ * d) * 0.001 + position, with N̂ = (0, 1, 0).
    const double d = (1.0 - 0.8) * 100.0;
    std::ostringstream point;
    point.precision(17);
    point << Vec3{1.0, (1.0 * d) * 0.001 + 2.0, 3.0};
    const std::string p = point.str();
    const std::vector<std::string> expected = {
        "lookup(LW Item Info, 0)",   "first(1, null)", "illuminate(L0, " + p + ")", "next(L0)",
        "illuminate(L1, " + p + ")", "next(L1)",       "illuminate(L2, " + p + ")", "next(L2)",
    };
    EXPECT_EQ(logging_host::log, expected);

    std::vector<LightSample> lights;
    for (int i = 0; i < 3; ++i) {
        lights.push_back({logging_host::kDirections[i], logging_host::kColours[i]});
    }
    const reference::Result want =
        reference::evaluate({{1, 2, 3}, {0, 2, 0}, {1, 1, 1}, 0.8, 1.0, 1.0, 0.5}, lights);
    EXPECT_TRUE(sameVec(record.color, want.color)) << record.color << " vs " << want.color;
}

TEST_F(CallOrderTest, WithoutTheServiceTheSceneHasNoLightsAndNothingIsCalled) {
    logging_host::offered = false;
    ASSERT_EQ(shader.table.newTime(instance, 0, 0.0), nullptr);
    logging_host::log.clear();
    ShadingSample record =
        hostsim::makeSample({0, 0, 0}, {0, 1, 0}, {0.8, 0.6, 0.4}, 0.3, 0.9, 0.7, 0.5);
    record.illuminate = logging_host::illuminate;
    shader.table.evaluate(instance, &record);
    EXPECT_TRUE(logging_host::log.empty());
    EXPECT_EQ(record.color.x, 0.0);
    EXPECT_EQ(record.color.y, 0.0);
    EXPECT_EQ(record.color.z, 0.0);
    EXPECT_EQ(record.luminous, 1.0);
    EXPECT_EQ(record.diffuse, 0.0);
    EXPECT_EQ(record.specular, 0.0);
}

// Random and adversarial samples, compared bit for bit with the literal steps.
TEST_F(EvaluationTest, AgreesBitForBitWithTheStepsOnRandomAndAdversarialSamples) {
    testsupport::Draw draw(20261222);
    for (int i = 0; i < 20000; ++i) {
        const bool wild = i % 2 == 1;
        SampleInput in{draw.vec(wild),
                       wild ? draw.vec(true) : draw.unit(),
                       Vec3{draw.uniform(0.0, 1.0), draw.uniform(0.0, 1.0), draw.uniform(0.0, 1.0)},
                       wild ? draw.special() : draw.uniform(0.0, 1.0),
                       wild ? draw.component(true) : draw.uniform(0.0, 1.0),
                       wild ? draw.component(true) : draw.uniform(0.0, 1.0),
                       wild ? draw.component(true) : draw.uniform(0.0, 1.0) * 0.99 + 0.01};
        std::vector<LightSample> lights(static_cast<std::size_t>(draw.next() % 7));
        for (LightSample& l : lights) {
            l.direction = wild && draw.chance(3) ? draw.vec(true) : draw.unit();
            l.colour = wild && draw.chance(3) ? draw.vec(true)
                                              : Vec3{draw.uniform(0.0, 1.0), draw.uniform(0.0, 1.0),
                                                     draw.uniform(0.0, 1.0)};
        }
        const Outcome out = run(in, lights);
        const reference::Result want = reference::evaluate(in, lights);
        ASSERT_TRUE(sameVec(out.record.color, want.color))
            << "sample " << i << ": " << testsupport::describe(in, lights) << "\nmodule "
            << out.record.color << ", steps " << want.color;
        ASSERT_TRUE(sameDouble(out.layerDepth, want.layerDepth)) << "sample " << i;
    }
}

TEST_F(EvaluationTest, OneInstanceSharedByThreadsGivesEachSampleItsOwnColour) {
    ShaderInstance* shared = create();
    ASSERT_NE(shared, nullptr);
    testsupport::fillScene(scene, {kReferenceLight, {{0.6, -0.8, 0}, {0.5, 0.5, 0.5}}});
    const std::vector<LightSample> lights = {kReferenceLight, {{0.6, -0.8, 0}, {0.5, 0.5, 0.5}}};

    constexpr int kThreads = 4;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            SampleInput in = kReferenceSample;
            in.luminous = 0.2 * t;
            const reference::Result want = reference::evaluate(in, lights);
            for (int i = 0; i < 20000; ++i) {
                ShadingSample record = testsupport::recordOf(in);
                shader.table.evaluate(shared, &record);
                if (!sameVec(record.color, want.color)) {
                    ++mismatches[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
    }
}

} // namespace
