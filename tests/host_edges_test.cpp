// Host input at the edges beyond the sample's doubles, where a host may differ from ours: empty
// light lists, queries that write nothing, the query vectors, operations on a fresh instance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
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

using recording_host::Call;
using recording_host::Light;
using testsupport::isPositiveZero;
using testsupport::kWorkedLight;
using testsupport::kWorkedSample;
using testsupport::LightSample;
using testsupport::sameBits;

class HostEdges : public testsupport::RecordedShaderTest {
  protected:
    static std::size_t countOf(Call::Kind kind) {
        std::size_t n = 0;
        for (const Call& call : recording_host::calls()) {
            n += call.kind == kind ? 1 : 0;
        }
        return n;
    }
};

TEST_F(HostEdges, ALightListThatEndsAtOnceIsASceneWithoutLights) {
    recording_host::reset({});
    const ShadingSample record = evaluate(kWorkedSample);
    EXPECT_EQ(recording_host::transcript(), "first(1, null) -> null\n")
        << "next is never asked past an empty list";
    EXPECT_TRUE(isPositiveZero(record.color));
    EXPECT_EQ(record.luminous, 1.0);
    EXPECT_EQ(record.diffuse, 0.0);
    EXPECT_EQ(record.specular, 0.0);

    // A list of one: one query, then next ends it.
    recording_host::reset({Light::answering(kWorkedLight)});
    const ShadingSample one = evaluate(kWorkedSample);
    EXPECT_EQ(countOf(Call::Kind::Illuminate), 1u);
    EXPECT_EQ(countOf(Call::Kind::Next), 1u);
    EXPECT_TRUE(sameBits(one.color, testsupport::steps(kWorkedSample, {kWorkedLight}).color));
}

// Nineteen lights, every third of which writes nothing. Long enough for any grouping of the
// queries.
std::vector<Light> longList() {
    std::vector<Light> out;
    for (int i = 0; i < 19; ++i) {
        const double t = 0.3 * i;
        out.push_back(i % 3 != 2 ? Light::answering({{0.2 * std::sin(t), -0.9, 0.3 * std::cos(t)},
                                                     {1, 0.5, 0.25}})
                                 : Light::silent());
    }
    return out;
}

// A light whose query writes nothing is taken with direction and colour zero: both start at
// zero before every query, the first light's answer does not linger into the next, and such
// a light adds nothing to either sum.
TEST_F(HostEdges, AnIlluminateThatWritesNothingLeavesALightThatAddsNothing) {
    const LightSample silent{{0, 0, 0}, {0, 0, 0}};
    const LightSample second{{0.6, -0.8, 0}, {0.5, 0.5, 0.5}};
    struct Case {
        const char* name;
        std::vector<Light> lights;
        std::vector<LightSample> same; // the scene the steps give the same colour for
    };
    const std::vector<Case> cases = {
        {"the only light writes nothing", {Light::silent()}, {}},
        {"a writing light, then two that write nothing",
         {Light::answering(kWorkedLight), Light::silent(), Light::silent()},
         {kWorkedLight}},
        {"a light that writes nothing between two that write",
         {Light::answering(kWorkedLight), Light::silent(), Light::answering(second)},
         {kWorkedLight, silent, second}},
        {"a long list in which every third light writes nothing", longList(),
         recording_host::seenBySteps(longList())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recording_host::reset(c.lights);
        const ShadingSample record = evaluate(kWorkedSample);
        ASSERT_EQ(countOf(Call::Kind::Illuminate), c.lights.size());
        for (std::size_t i = 0; i < recording_host::calls().size(); ++i) {
            const Call& call = recording_host::calls()[i];
            if (call.kind == Call::Kind::Illuminate) {
                EXPECT_TRUE(call.outputsAtZero)
                    << recording_host::text(call) << ": direction or colour not zero";
            }
        }
        const Vec3 want = testsupport::steps(kWorkedSample, c.same).color;
        EXPECT_TRUE(sameBits(record.color, want)) << record.color << " vs " << want;
        EXPECT_EQ(record.luminous, 1.0);
    }
}

// The vectors handed to every query start on 16-byte boundaries, so that a host writing or
// reading two of their fields at once never has that access straddle a page, wherever the
// stack falls. (Such an access gives the same result, only slower, so no colour shows it.)
TEST_F(HostEdges, EveryQueryIsHandedVectorsOn16ByteBoundaries) {
    for (const auto& list : {std::vector<Light>{Light::answering(kWorkedLight)}, longList()}) {
        SCOPED_TRACE(std::to_string(list.size()) + " lights");
        recording_host::reset(list);
        evaluate(kWorkedSample);
        ASSERT_EQ(countOf(Call::Kind::Illuminate), list.size());
        for (const Call& call : recording_host::calls()) {
            if (call.kind == Call::Kind::Illuminate) {
                EXPECT_TRUE(call.vectorsOn16Bytes) << recording_host::text(call);
            }
        }
    }
}

// Each handler operation as the very first call after create, on an instance whose layer
// depth and description are still as the heap gave them. None may read those bytes before
// writing them (valgrind's run of this suite would see it), and each gives its documented
// answer. The shader was activated, but this instance has had no time step of its own.
TEST_F(HostEdges, EveryOperationWorksOnAJustCreatedInstance) {
    recording_host::reset({Light::answering(kWorkedLight)});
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
             ShadingSample record = testsupport::recordOf(kWorkedSample);
             record.illuminate = recording_host::illuminate;
             t.evaluate(fresh, &record);
             const Vec3 want = testsupport::steps(kWorkedSample, {kWorkedLight}).color;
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
