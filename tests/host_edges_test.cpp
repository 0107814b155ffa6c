// Host input at the edges, beyond the sample's doubles: a light list that ends at once, an
// illuminate callback that writes nothing, and every handler operation on an instance that
// was just created. (A lookup that answers null is covered with the instance and call-order
// tests.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "reference/oracle.h"
#include "sample_cases.h"
#include "test_support.h"

namespace {

using reference::LightSample;
using reference::SampleInput;

const SampleInput kReferenceSample{{0, 0, 0}, {0, 1, 0}, {0.8, 0.6, 0.4}, 0.5, 1.0, 1.0, 0.5};
const LightSample kReferenceLight{{0, -0.96, 0.28}, {1, 1, 1}};

using testsupport::isPositiveZero;
using testsupport::sameBits;

// A host whose light list and illuminate answers are set per test, and which records what
// the module did with them.
namespace edge_host {

struct Light {
    bool writes = true; // false: illuminate leaves both outputs as they come
    LightSample answer;
};

// Items are the addresses of these bytes, one per light of the list.
constexpr std::size_t kMaxLights = 32;
std::vector<Light> lights;
unsigned char items[kMaxLights];
int firstCalls = 0;
int nextCalls = 0;
std::vector<int> illuminated;           // index of each light queried, in order
std::vector<bool> outputsStartedAtZero; // per illuminate call
std::vector<bool> vectorsOn16Bytes;     // per illuminate call: all three pointers 16-aligned

void reset(std::vector<Light> list) {
    EXPECT_LE(list.size(), kMaxLights);
    lights = std::move(list);
    firstCalls = 0;
    nextCalls = 0;
    illuminated.clear();
    outputsStartedAtZero.clear();
    vectorsOn16Bytes.clear();
}

ItemId at(std::size_t index) {
    return index < lights.size() && index < kMaxLights ? &items[index] : nullptr;
}

ItemId HOST_CALL first(int32_t, ItemId) {
    ++firstCalls;
    return at(0);
}

ItemId HOST_CALL next(ItemId item) {
    ++nextCalls;
    return at(static_cast<std::size_t>(static_cast<unsigned char*>(item) - items) + 1);
}

const ItemInfoService service{first, next};

void* HOST_CALL lookup(const char*, int32_t) {
    return const_cast<ItemInfoService*>(&service);
}

bool on16Bytes(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % 16 == 0;
}

int32_t HOST_CALL illuminate(ItemId item, const Vec3* position, Vec3* direction, Vec3* colour) {
    const auto index = static_cast<std::size_t>(static_cast<unsigned char*>(item) - items);
    illuminated.push_back(static_cast<int>(index));
    outputsStartedAtZero.push_back(isPositiveZero(*direction) && isPositiveZero(*colour));
    vectorsOn16Bytes.push_back(on16Bytes(position) && on16Bytes(direction) && on16Bytes(colour));
    if (lights[index].writes) {
        *direction = lights[index].answer.direction;
        *colour = lights[index].answer.colour;
    }
    return 0;
}

} // namespace edge_host

class HostEdges : public testsupport::ShaderTest {
  protected:
    HostEdges() : ShaderTest(edge_host::lookup) {}

    void SetUp() override {
        ShaderTest::SetUp();
        instance = create();
        ASSERT_NE(instance, nullptr);
    }

    ShadingSample evaluate(const SampleInput& in) {
        ShadingSample record = testsupport::recordOf(in);
        record.illuminate = edge_host::illuminate;
        shader.table.evaluate(instance, &record);
        return record;
    }

    ShaderInstanceHandle* instance = nullptr;
};

TEST_F(HostEdges, ALightListThatEndsAtOnceIsASceneWithoutLights) {
    edge_host::reset({});
    const ShadingSample record = evaluate(kReferenceSample);
    EXPECT_EQ(edge_host::firstCalls, 1);
    EXPECT_EQ(edge_host::nextCalls, 0) << "next is never asked past an empty list";
    EXPECT_TRUE(edge_host::illuminated.empty());
    EXPECT_TRUE(isPositiveZero(record.color));
    EXPECT_EQ(record.luminous, 1.0);
    EXPECT_EQ(record.diffuse, 0.0);
    EXPECT_EQ(record.specular, 0.0);

    // A list of one: one query, then next ends it.
    edge_host::reset({{true, kReferenceLight}});
    const ShadingSample one = evaluate(kReferenceSample);
    EXPECT_EQ(edge_host::illuminated, std::vector<int>{0});
    EXPECT_EQ(edge_host::nextCalls, 1);
    EXPECT_TRUE(
        sameBits(one.color, reference::evaluate(kReferenceSample, {kReferenceLight}).color));
}

// Nineteen lights, every third of which writes nothing, as the host answers them and as the
// steps see them (the silent ones zero). Long enough for any grouping of the queries.
std::vector<edge_host::Light> longHostList() {
    std::vector<edge_host::Light> out;
    for (int i = 0; i < 19; ++i) {
        const double t = 0.3 * i;
        out.push_back({i % 3 != 2, {{0.2 * std::sin(t), -0.9, 0.3 * std::cos(t)}, {1, 0.5, 0.25}}});
    }
    return out;
}

std::vector<LightSample> longStepsList() {
    std::vector<LightSample> out;
    for (const edge_host::Light& l : longHostList()) {
        out.push_back(l.writes ? l.answer : LightSample{{0, 0, 0}, {0, 0, 0}});
    }
    return out;
}

// A light whose query writes nothing is taken with direction and colour zero: both start at
// zero before every query, the first light's answer does not linger into the next, and such
// a light adds nothing to either sum.
TEST_F(HostEdges, AnIlluminateThatWritesNothingLeavesALightThatAddsNothing) {
    const LightSample silent{{0, 0, 0}, {0, 0, 0}};
    struct Case {
        const char* name;
        std::vector<edge_host::Light> lights;
        std::vector<LightSample> same; // the scene the steps give the same colour for
    };
    const std::vector<Case> cases = {
        {"the only light writes nothing", {{false, {}}}, {}},
        {"a writing light, then two that write nothing",
         {{true, kReferenceLight}, {false, {}}, {false, {}}},
         {kReferenceLight}},
        {"a light that writes nothing between two that write",
         {{true, kReferenceLight}, {false, {}}, {true, {{0.6, -0.8, 0}, {0.5, 0.5, 0.5}}}},
         {kReferenceLight, silent, {{0.6, -0.8, 0}, {0.5, 0.5, 0.5}}}},
        {"a long list in which every third light writes nothing", longHostList(), longStepsList()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edge_host::reset(c.lights);
        const ShadingSample record = evaluate(kReferenceSample);
        ASSERT_EQ(edge_host::illuminated.size(), c.lights.size());
        for (std::size_t i = 0; i < edge_host::outputsStartedAtZero.size(); ++i) {
            EXPECT_TRUE(edge_host::outputsStartedAtZero[i])
                << "query " << i << " found direction or colour not zero";
        }
        const Vec3 want = reference::evaluate(kReferenceSample, c.same).color;
        EXPECT_TRUE(sameBits(record.color, want)) << record.color << " vs " << want;
        EXPECT_EQ(record.luminous, 1.0);
    }
}

// The vectors handed to every query start on 16-byte boundaries, so that a host writing or
// reading two of their fields at once never has that access straddle a page, wherever the
// stack falls. (Such an access gives the same result, only slower, so no colour shows it.)
TEST_F(HostEdges, EveryQueryIsHandedVectorsOn16ByteBoundaries) {
    for (const auto& list :
         {std::vector<edge_host::Light>{{true, kReferenceLight}}, longHostList()}) {
        SCOPED_TRACE(std::to_string(list.size()) + " lights");
        edge_host::reset(list);
        evaluate(kReferenceSample);
        ASSERT_EQ(edge_host::vectorsOn16Bytes.size(), list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_TRUE(edge_host::vectorsOn16Bytes[i]) << "query " << i;
        }
    }
}

// Each handler operation as the very first call after create, on an instance whose layer
// depth and description are still as the heap gave them. None may read those bytes before
// writing them (valgrind's run of this suite would see it), and each gives its documented
// answer. The shader was activated, but this instance has had no time step of its own.
TEST_F(HostEdges, EveryOperationWorksOnAJustCreatedInstance) {
    edge_host::reset({{true, kReferenceLight}});
    struct Operation {
        const char* name;
        std::function<std::string(const ShaderHandlerTable&, ShaderInstanceHandle*)> run;
    };
    const std::vector<Operation> operations = {
        {"describe",
         [](const ShaderHandlerTable& t, ShaderInstanceHandle* fresh) -> std::string {
             const char* text = t.describe(fresh);
             if (text != static_cast<ShaderInstance*>(fresh)->description) {
                 return "describe points outside the instance";
             }
             return std::strcmp(text, "korvanthisel") == 0 ? "" : "describe gave other text";
         }},
        {"copy onto another",
         [](const ShaderHandlerTable& t, ShaderInstanceHandle* fresh) -> std::string {
             ShaderInstanceHandle* other = t.create(nullptr);
             if (other == nullptr) {
                 return "second create failed";
             }
             std::string problem = t.copy(fresh, other) == nullptr ? "" : "copy reported";
             const auto* o = static_cast<const ShaderInstance*>(other);
             if (o->spareWeight != 0.1 || o->lambertShare != 0.5 || o->lobeWeight != 0.7) {
                 problem = "copy did not carry the creation values";
             }
             if (std::strcmp(t.describe(other), "korvanthisel") != 0) {
                 problem = "describe after copy gave other text";
             }
             t.destroy(other);
             return problem;
         }},
        {"copy onto itself",
         [](const ShaderHandlerTable& t, ShaderInstanceHandle* fresh) -> std::string {
             return t.copy(fresh, fresh) == nullptr ? "" : "copy reported";
         }},
        {"load",
         [](const ShaderHandlerTable& t, ShaderInstanceHandle* fresh) -> std::string {
             return t.load(fresh, nullptr) == nullptr ? "" : "load reported";
         }},
        {"save",
         [](const ShaderHandlerTable& t, ShaderInstanceHandle* fresh) -> std::string {
             return t.save(fresh, nullptr) == nullptr ? "" : "save reported";
         }},
        {"init",
         [](const ShaderHandlerTable& t, ShaderInstanceHandle* fresh) -> std::string {
             return t.init(fresh, 0) == nullptr ? "" : "init reported";
         }},
        {"cleanup",
         [](const ShaderHandlerTable& t, ShaderInstanceHandle* fresh) -> std::string {
             t.cleanup(fresh);
             return "";
         }},
        {"flags",
         [](const ShaderHandlerTable& t, ShaderInstanceHandle* fresh) -> std::string {
             return t.flags(fresh) == 16u ? "" : "flags is not 16";
         }},
        {"newTime",
         [](const ShaderHandlerTable& t, ShaderInstanceHandle* fresh) -> std::string {
             return t.newTime(fresh, 7, 0.28) == nullptr ? "" : "newTime reported";
         }},
        {"evaluate",
         [](const ShaderHandlerTable& t, ShaderInstanceHandle* fresh) -> std::string {
             ShadingSample record = testsupport::recordOf(kReferenceSample);
             record.illuminate = edge_host::illuminate;
             t.evaluate(fresh, &record);
             const Vec3 want = reference::evaluate(kReferenceSample, {kReferenceLight}).color;
             if (!sameBits(record.color, want)) {
                 return "evaluate gave another colour";
             }
             return static_cast<ShaderInstance*>(fresh)->layerDepth == 50.0
                        ? ""
                        : "evaluate stored another layer depth";
         }},
        {"destroy",
         [](const ShaderHandlerTable&, ShaderInstanceHandle*) -> std::string {
             return ""; // the fresh instance is destroyed right after, below
         }},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        const char* error = "untouched";
        ShaderInstanceHandle* fresh = shader.table.create(&error);
        ASSERT_NE(fresh, nullptr);
        EXPECT_STREQ(error, "untouched");
        EXPECT_EQ(op.run(shader.table, fresh), "");
        const auto* f = static_cast<const ShaderInstance*>(fresh);
        EXPECT_EQ(f->spareWeight, 0.1);
        EXPECT_EQ(f->lambertShare, 0.5);
        EXPECT_EQ(f->lobeWeight, 0.7);
        shader.table.destroy(fresh);
    }
}

} // namespace
