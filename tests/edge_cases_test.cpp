// The edge cases of evaluation are kept once, as the fuzzer's seed corpus: every seed is
// replayed through the fuzzer's checks, and each edge case checked for what the model says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "checking/bit_compare.h"
#include "checking/evaluation_case.h"
#include "checking/recording_host.h"
#include "checking/sample_text.h"
#include "checking/steps.h"
#include "recorded_shader_test.h"
#include "test_support.h"
#include "worked_sample.h"

namespace {

using testsupport::sameDouble;

// Turns seed files into evaluation cases and runs them on the one instance the fixture holds. A
// seed goes from file name to bytes to a decoded case, and the fuzzer's check then reports the
// first thing wrong as text, empty when all holds. One test replays whatever the directory
// contains; the other walks a table that names seeds, may override their levels before the check,
// and then tests the colour and depth that the check hands back.
std::filesystem::path seedDirectory() {
    return KORVANTHISEL_SEED_CORPUS_DIR;
}

// A seed that cannot be opened is a non-fatal failure: the function still returns, with no bytes,
// and the caller goes on to decode an empty input. The fatal assertions of GoogleTest cannot be
// used here, because they return without a value.
std::vector<std::uint8_t> readSeed(const std::string& name) {
    std::ifstream in(seedDirectory() / name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "no seed " << name << " in " << seedDirectory().string();
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

evaluation_case::Case seedCase(const std::string& name) {
    const std::vector<std::uint8_t> bytes = readSeed(name);
    return evaluation_case::decode(bytes.data(), bytes.size());
}

class SeedCorpus : public testsupport::RecordedShaderTest {
  protected:
    // The base set-up has to come first, because the copy writes into `instance`. The literal
    // holds 23 characters and a terminator, so SHADER_DESCRIPTION_SIZE must stay at or below 24 or
    // the copy would read past its end.
    void SetUp() override {
        RecordedShaderTest::SetUp();
        // Known bytes where the heap left the description, which the checks compare.
        std::memcpy(instance->description, "seed-instance-text-----", SHADER_DESCRIPTION_SIZE);
    }
};

TEST_F(SeedCorpus, EverySeedPassesTheFuzzersChecks) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(seedDirectory())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order. Sorting makes each run replay the seeds in the
    // same sequence, which matters because they all share one instance.
    std::sort(names.begin(), names.end());
    // Without this, an empty directory would let the loop below run zero times and the test pass.
    ASSERT_FALSE(names.empty()) << "no seeds in " << seedDirectory().string();
    for (const std::string& name : names) {
        const evaluation_case::Case c = seedCase(name);
        EXPECT_EQ(evaluation_case::check(shader.table, instance, c), "")
            << "seed " << name << ": " << evaluation_case::describe(c);
    }
}

// The levels a seed's sample is evaluated with, to look at one sum at a time.
enum class Levels { AsSeeded, SpecularOnly, DiffuseOnly };

// A white surface lets the diffuse sum show undimmed in all three channels. The specular case
// keeps the seeded colour and only silences the diffuse level.
void applyLevels(Levels levels, testsupport::SampleInput& s) {
    if (levels == Levels::SpecularOnly) {
        s.diffuse = 0.0;
        s.specular = 1.0;
    } else if (levels == Levels::DiffuseOnly) {
        s.color = Vec3{1, 1, 1};
        s.diffuse = 1.0;
        s.specular = 0.0;
    }
}

const char* levelsText(Levels levels) {
    switch (levels) {
    case Levels::AsSeeded:
        return "as seeded";
    case Levels::SpecularOnly:
        return "specular only";
    case Levels::DiffuseOnly:
        return "diffuse only";
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new level is not handled above.
    return "";
}

void expectColor(const Vec3& color, double r, double g, double b) {
    EXPECT_TRUE(sameDouble(color.x, r) && sameDouble(color.y, g) && sameDouble(color.z, b))
        << "colour " << color << ", expected (" << r << ", " << g << ", " << b << ")";
}

// An edge case of the model: a seed, the levels it is evaluated with, and what must hold of
// the written colour and the stored depth beyond the fuzzer's checks.
struct EdgeCase {
    const char* seed;
    Levels levels;
    // Only text for the failure trace; the test itself is in `check`.
    const char* holds;
    std::function<void(const Vec3& color, double layerDepth)> check;
};

std::vector<EdgeCase> edgeCases() {
    using L = Levels;
    // A seed may appear more than once with different levels. The depth rows follow d = (1 -
    // luminous) * 100 with a floor of 0.05: luminous 0 gives 100, while anything from about 0.9995
    // up, or not a number, gives 0.05.
    return {
        {"no-lights", L::AsSeeded, "both sums stay zero",
         [](const Vec3& c, double) { expectColor(c, 0.0, 0.0, 0.0); }},
        {"luminous-0", L::AsSeeded, "depth 100",
         [](const Vec3&, double d) { EXPECT_EQ(d, 100.0); }},
        {"luminous-near-1", L::AsSeeded, "depth 0.05",
         [](const Vec3&, double d) { EXPECT_EQ(d, 0.05); }},
        {"luminous-above-1", L::AsSeeded, "depth 0.05",
         [](const Vec3&, double d) { EXPECT_EQ(d, 0.05); }},
        {"luminous-nan", L::AsSeeded, "depth 0.05",
         [](const Vec3&, double d) { EXPECT_EQ(d, 0.05); }},
        {"light-along-minus-n", L::SpecularOnly, "unit normal, light along -n: no specular",
         [](const Vec3& c, double) { expectColor(c, 0.0, 0.0, 0.0); }},
        {"light-along-minus-n", L::DiffuseOnly,
         "unit normal, light along -n: diffuse is the Lambert share",
         [](const Vec3& c, double) { expectColor(c, 0.5, 1.0, 1.0); }},
        // With F = 0 the diffuse sum is the Lambert share alone (0.5 for a white light
        // straight on); a non-zero F adds the sheen lobe on top.
        {"normal-length-half", L::DiffuseOnly, "cL = 0.5 keeps a layer factor",
         [](const Vec3& c, double) { EXPECT_GT(c.x, 0.5); }},
        {"normal-length-2", L::DiffuseOnly, "cL = 2 leaves no layer factor",
         [](const Vec3& c, double) { expectColor(c, 0.5, 0.5, 0.5); }},
        {"light-behind", L::DiffuseOnly, "no Lambert term, nearly no layer",
         [](const Vec3& c, double) {
             // A range, since a trace of layer may remain; a not-a-number result fails both
             // comparisons.
             EXPECT_GE(c.x, 0.0);
             EXPECT_LT(c.x, 1e-4);
         }},
        {"normal-along-view", L::SpecularOnly, "no tangent, no specular",
         [](const Vec3& c, double) { expectColor(c, 0.0, 0.0, 0.0); }},
        {"normal-zero", L::SpecularOnly, "no tangent, no specular",
         [](const Vec3& c, double) { expectColor(c, 0.0, 0.0, 0.0); }},
        {"light-against-view", L::SpecularOnly, "zero half vector, no specular",
         [](const Vec3& c, double) { expectColor(c, 0.0, 0.0, 0.0); }},
        {"roughness-1", L::AsSeeded, "brighter than the worked sample",
         [](const Vec3& c, double) { EXPECT_GT(c.x, testsupport::kWorkedValues.color.x); }},
        {"negative-colour", L::AsSeeded, "a negative result, not raised to 0",
         [](const Vec3& c, double) {
             // Raising negatives to 0 would make both channels 0 and fail both checks.
             EXPECT_LT(c.x, 0.0);
             EXPECT_LT(c.y, c.x);
         }},
        {"bright-capped", L::AsSeeded, "capped at exactly 1",
         [](const Vec3& c, double) {
             EXPECT_EQ(c.x, 1.0);
             EXPECT_EQ(c.y, 1.0);
             // The third channel staying below 1 shows that the cap works on each channel
             // separately.
             EXPECT_LT(c.z, 1.0);
         }},
        {"nan-inf-colour", L::AsSeeded, "not a number passes uncapped",
         [](const Vec3& c, double) {
             // Not a number never equals itself, so an equality check could not be used here.
             EXPECT_TRUE(std::isnan(c.x));
             EXPECT_EQ(c.y, 1.0);
         }},
    };
}

TEST_F(SeedCorpus, EdgeCaseSeedsHoldWhatTheModelSaysOfThem) {
    for (const EdgeCase& e : edgeCases()) {
        evaluation_case::Case c = seedCase(e.seed);
        applyLevels(e.levels, c.sample);
        // Built after the levels are applied, so the trace describes the sample really evaluated.
        // It also names the seed for failures inside `check`, whose own messages do not.
        SCOPED_TRACE(std::string(e.seed) + ", " + levelsText(e.levels) + ", " + e.holds + ": " +
                     evaluation_case::describe(c));
        evaluation_case::Outcome out{};
        // Fatal, unlike in the replay above: the outcome is examined next, and means little if the
        // check failed.
        ASSERT_EQ(evaluation_case::check(shader.table, instance, c, &out), "");
        e.check(out.color, out.layerDepth);
    }
}

} // namespace
