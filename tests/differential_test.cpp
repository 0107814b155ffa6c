// The loaded module against the literal steps, to the bit, over a large random and adversarial
// set: not-a-number values of either sign, infinities, signed zeros, subnormals and huge
// values in every input, unusual instance parameters, and scenes of 0 to 40 lights, so that
// every way of splitting the lights into runs is crossed. Also the order of the host calls
// for scenes of every size.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "reference/oracle.h"
#include "sample_cases.h"
#include "sample_draw.h"
#include "test_support.h"

namespace {

using reference::LightSample;
using reference::SampleInput;

using testsupport::Draw;
using testsupport::kInf;
using testsupport::kNaN;
using testsupport::sameVec;

class DifferentialTest : public testsupport::ShaderTest {};

TEST_F(DifferentialTest, AgreesToTheBitWithTheStepsOnALargeAdversarialSet) {
    ShaderInstance* instance = create();
    ASSERT_NE(instance, nullptr);
    const double a0 = instance->lambertShare;
    const double b0 = instance->lobeWeight;
    static const double shares[] = {0.0, 1.0, 0.5, 0.7, -0.5, 2.0, 1e-300, kInf, kNaN, -0.0};

    Draw draw(0x6b76'2026'1222u);
    constexpr int kSamples = 200000;
    for (int i = 0; i < kSamples; ++i) {
        // Half the samples realistic, a quarter wild, a quarter built from axes.
        const int kind = i % 4;
        const bool wild = kind == 1;
        const bool axes = kind == 3;

        SampleInput in;
        in.position = draw.vec(wild);
        in.normal = axes ? draw.axis() : wild ? draw.vec(true) : draw.unit();
        if (kind == 0 && draw.chance(4)) {
            const double k = draw.uniform(0.5, 1.5);
            in.normal = Vec3{in.normal.x * k, in.normal.y * k, in.normal.z * k};
        }
        in.color = wild ? draw.vec(true)
                        : Vec3{draw.uniform(0, 1), draw.uniform(0, 1), draw.uniform(0, 1)};
        in.luminous = wild && draw.chance(2) ? draw.special() : draw.uniform(0, 1);
        in.diffuse = wild && draw.chance(3) ? draw.special() : draw.uniform(0, 1);
        in.specular = wild && draw.chance(3) ? draw.special() : draw.uniform(0, 1);
        in.roughness = draw.roughness(wild || axes);

        std::vector<LightSample> lights(draw.lightCount());
        for (LightSample& l : lights) {
            if (axes && draw.chance(2)) {
                l.direction =
                    draw.chance(2) ? Vec3{-in.normal.x, -in.normal.y, -in.normal.z} : draw.axis();
            } else {
                l.direction = wild && draw.chance(3) ? draw.vec(true) : draw.unit();
            }
            l.colour = wild && draw.chance(3)
                           ? draw.vec(true)
                           : Vec3{draw.uniform(0, 1), draw.uniform(0, 1), draw.uniform(0, 1)};
        }

        // Now and then other instance parameters, as a copy from another instance would bring.
        const bool otherParameters = draw.chance(16);
        const double a = otherParameters ? draw.pick(shares) : a0;
        const double b = otherParameters ? draw.pick(shares) : b0;
        instance->lambertShare = a;
        instance->lobeWeight = b;

        testsupport::fillScene(scene, lights);
        ShadingSample record = testsupport::recordOf(in);
        shader.table.evaluate(instance, &record);
        const reference::Result want = reference::evaluate(in, lights, a, b);

        ASSERT_TRUE(sameVec(record.color, want.color))
            << "sample " << i << " (a " << a << ", b " << b
            << "): " << testsupport::describe(in, lights) << "\nmodule " << record.color
            << ", steps " << want.color;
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
    ShaderInstance* instance = create();
    ASSERT_NE(instance, nullptr);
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
                testsupport::fillScene(scene, lights);
                for (int step = 0; step <= 2000; ++step) {
                    const SampleInput in{{0.0, 0.0, 0.0},
                                         {0.0, 1.0, 0.0},
                                         {0.8, 0.6, 0.4},
                                         step / 2000.0,
                                         1.0,
                                         1.0,
                                         0.5};
                    ShadingSample record = testsupport::recordOf(in);
                    shader.table.evaluate(instance, &record);
                    const reference::Result want = reference::evaluate(in, lights, p.a, p.b);
                    ASSERT_TRUE(sameVec(record.color, want.color))
                        << "a " << p.a << ", b " << p.b << ", lights " << count << ": "
                        << testsupport::describe(in, lights) << "\nmodule " << record.color
                        << ", steps " << want.color;
                }
            }
        }
    }
}

// A host that writes down its calls as text, for scenes of any size.
namespace counting_host {

std::string calls;
std::vector<char> lights;
std::size_t queries = 0;
Vec3 firstQueried{};
bool samePoint = true;

ItemId HOST_CALL first(int32_t type, ItemId item) {
    calls += "F";
    return type == ITEM_TYPE_LIGHT && item == nullptr && !lights.empty() ? lights.data() : nullptr;
}

ItemId HOST_CALL next(ItemId item) {
    const auto index = static_cast<std::size_t>(static_cast<char*>(item) - lights.data());
    calls += "N" + std::to_string(index);
    return index + 1 < lights.size() ? &lights[index + 1] : nullptr;
}

const ItemInfoService service{first, next};

void* HOST_CALL lookup(const char*, int32_t) {
    return const_cast<ItemInfoService*>(&service);
}

int32_t HOST_CALL illuminate(ItemId light, const Vec3* position, Vec3* direction, Vec3* colour) {
    const auto index = static_cast<std::size_t>(static_cast<char*>(light) - lights.data());
    calls += "I" + std::to_string(index);
    if (queries++ == 0) {
        firstQueried = *position;
    }
    samePoint = samePoint && sameVec(*position, firstQueried);
    *direction = Vec3{0.0, -1.0, 0.0};
    *colour = Vec3{1.0, 1.0, 1.0};
    return 0;
}

} // namespace counting_host

class DifferentialCallOrderTest : public testsupport::ShaderTest {
  protected:
    DifferentialCallOrderTest() : ShaderTest(counting_host::lookup) {}
};

TEST_F(DifferentialCallOrderTest, EveryLightIsQueriedThenAdvancedInOrderForEverySceneSize) {
    ShaderInstanceHandle* instance = create();
    ASSERT_NE(instance, nullptr);

    for (std::size_t count = 0; count <= 40; ++count) {
        SCOPED_TRACE("lights: " + std::to_string(count));
        counting_host::lights.assign(count, 0);
        counting_host::calls.clear();
        counting_host::samePoint = true;
        counting_host::queries = 0;
        ShadingSample record =
            hostsim::makeSample({0, 0, 0}, {0, 1, 0}, {1, 1, 1}, 0.5, 1.0, 1.0, 0.5);
        record.illuminate = counting_host::illuminate;
        shader.table.evaluate(instance, &record);

        std::string expected = "F";
        for (std::size_t i = 0; i < count; ++i) {
            expected += "I" + std::to_string(i) + "N" + std::to_string(i);
        }
        EXPECT_EQ(counting_host::calls, expected);
        EXPECT_TRUE(counting_host::samePoint);

        const std::vector<LightSample> lights(count, LightSample{{0, -1, 0}, {1, 1, 1}});
        const reference::Result want =
            reference::evaluate({{0, 0, 0}, {0, 1, 0}, {1, 1, 1}, 0.5, 1.0, 1.0, 0.5}, lights);
        EXPECT_TRUE(sameVec(record.color, want.color)) << record.color << " vs " << want.color;
    }
}

} // namespace
