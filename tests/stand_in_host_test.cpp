// The stand-in host's item service and lights, on which every other check's expectations
// rest: spot cones and falloff, the scene an item belongs to, scenes active on several threads
// at once, and the shadow query.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "checking/bit_compare.h"
#include "checking/sample_text.h"
#include "checking/steps.h"
#include "reference/oracle.h"
#include "start_gate.h"
#include "test_support.h"
#include "worked_sample.h"

namespace {

using Kind = hostsim::Light::Kind;
using testsupport::sameBits;
using testsupport::text;

// The distance a shadow query is expected to carry for a distant light, which has no position to
// measure from.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Colour, intensity and falloff keep Light's defaults. The on-axis case expects exactly (1, 1, 1),
// so the spot cases rest on the default colour times intensity being 1 in each channel.
hostsim::Light spot(const Vec3& position, const Vec3& axis, double coneAngle, double coneEdge) {
    hostsim::Light light;
    light.kind = Kind::Spot;
    light.position = position;
    light.direction = axis;
    light.coneAngle = coneAngle;
    light.coneEdge = coneEdge;
    return light;
}

hostsim::Light point(const Vec3& position, const Vec3& colour, double intensity,
                     bool inverseSquare) {
    hostsim::Light light;
    light.kind = Kind::Point;
    light.position = position;
    light.colour = colour;
    light.intensity = intensity;
    light.inverseSquare = inverseSquare;
    return light;
}

// A point at `angle` from the +z axis in the x-z plane, `distance` from the origin.
Vec3 atAngle(double angle, double distance) {
    // With a light at the origin, the same angle at distance 1 is also the expected unit
    // direction, so the cases use this for both the queried point and the answer.
    return Vec3{std::sin(angle) * distance, 0.0, std::cos(angle) * distance};
}

// Seventeen significant digits let a double be read back exactly, so a failing light can be
// rebuilt from the message.
std::string describe(const hostsim::Light& l) {
    std::ostringstream os;
    os.precision(17);
    os << "kind " << static_cast<int>(l.kind) << " direction " << l.direction << " position "
       << l.position << " colour " << l.colour << " intensity " << l.intensity << " inverse square "
       << l.inverseSquare << " cone " << l.coneAngle << " edge " << l.coneEdge;
    return os.str();
}

// What illuminate reports for the first light of `scene`, queried at `at` on this thread.
struct Answer {
    // Both vectors start at zero, so the fields hold defined values whatever the query writes.
    Vec3 direction{};
    Vec3 colour{};
};
// The scene is active for this one query and is released on return. A caller may therefore change
// the scene between two queries, as the shadow test does to get an open and a shadowed answer.
Answer illuminateFirst(const hostsim::Scene& scene, const Vec3& at) {
    const hostsim::ActiveScene active(scene);
    Answer a;
    hostsim::illuminate(hostsim::itemInfoService().first(ITEM_TYPE_LIGHT, nullptr), &at,
                        &a.direction, &a.colour);
    return a;
}

// Distant and point lights with a colour and an intensity, spot cones, their soft edge and
// the falloff with distance, queried straight through the item service.
TEST(StandInLights, IlluminateReportsDirectionColourConesAndFalloff) {
    // The cone angle 0.5 plus half of the 0.1 wide edge. There t = 0.5 and the smoothstep t * t *
    // (3 - 2t) is 0.5, leaving half the colour. The case at 0.525 has t = 0.25, a smoothstep of
    // 0.0625 * 2.5 = 0.15625, and so keeps 1 - 0.15625 = 0.84375.
    const double edgeMiddle = 0.5 + 0.05;
    const struct {
        const char* what;
        hostsim::Light light;
        Vec3 at;
        Vec3 direction;
        Vec3 colour;
        double tolerance; // 0: bit for bit
    } cases[] = {
        {"distant, default intensity: the colour exactly as given",
         {Kind::Distant, {0.6, -0.8, 0.0}, {}, {0.1, 0.7, 0.3}},
         {5, 5, 5},
         {0.6, -0.8, 0.0},
         {0.1, 0.7, 0.3},
         0.0},
        {"distant, intensity 2",
         {Kind::Distant, {0.0, 0.0, 1.0}, {}, {0.5, 0.25, 1.0}, 2.0},
         {0, 0, 0},
         {0.0, 0.0, 1.0},
         {1.0, 0.5, 2.0},
         0.0},
        {"point: unit direction from the light to the point",
         {Kind::Point, {}, {0.0, 3.0, -4.0}, {1.0, 1.0, 1.0}, 0.5},
         {0, 0, 0},
         {0.0, -0.6, 0.8},
         {0.5, 0.5, 0.5},
         0.0},
        {"intensity 0 puts the light out",
         {Kind::Point, {}, {1.0, 0.0, 0.0}, {0.3, 0.3, 0.3}, 0.0},
         {0, 0, 0},
         {-1.0, 0.0, 0.0},
         {0.0, 0.0, 0.0},
         0.0},
        {"spot, on its axis: the full colour",
         spot({0, 4, 0}, {0, -1, 0}, 0.5, 0.1),
         {0, 0, 0},
         {0, -1, 0},
         {1, 1, 1},
         0.0},
        {"spot, inside the cone near its rim",
         spot({0, 0, 0}, {0, 0, 1}, 0.5, 0.1),
         atAngle(0.49, 3.0),
         atAngle(0.49, 1.0),
         {1, 1, 1},
         1e-15},
        {"spot, half way across the edge: the smoothstep's middle",
         spot({0, 0, 0}, {0, 0, 1}, 0.5, 0.1),
         atAngle(edgeMiddle, 2.0),
         atAngle(edgeMiddle, 1.0),
         {0.5, 0.5, 0.5},
         1e-9},
        {"spot, a quarter into the edge",
         spot({0, 0, 0}, {0, 0, 1}, 0.5, 0.1),
         atAngle(0.525, 2.0),
         atAngle(0.525, 1.0),
         {0.84375, 0.84375, 0.84375},
         1e-9},
        {"spot, beyond the edge: no light, the direction still from the light",
         spot({0, 0, 0}, {0, 0, 1}, 0.5, 0.1),
         atAngle(0.7, 2.0),
         atAngle(0.7, 1.0),
         {0, 0, 0},
         1e-15},
        {"spot, behind the light",
         spot({0, 0, 0}, {0, 0, 1}, 0.5, 0.1),
         {0, 0, -2},
         {0, 0, -1},
         {0, 0, 0},
         0.0},
        {"spot with a hard edge, just inside",
         spot({0, 0, 0}, {0, 0, 1}, 0.5, 0.0),
         atAngle(0.499, 1.0),
         atAngle(0.499, 1.0),
         {1, 1, 1},
         1e-15},
        {"spot with a hard edge, just outside",
         spot({0, 0, 0}, {0, 0, 1}, 0.5, 0.0),
         atAngle(0.501, 1.0),
         atAngle(0.501, 1.0),
         {0, 0, 0},
         1e-15},
        {"spot whose axis is not of unit length",
         spot({0, 0, 0}, {0, 0, 5}, 0.5, 0.1),
         atAngle(0.7, 2.0),
         atAngle(0.7, 1.0),
         {0, 0, 0},
         1e-15},
        {"point, inverse square: colour times intensity over the squared distance",
         point({0, 3, -4}, {1.0, 0.5, 0.25}, 2.0, true),
         {0, 0, 0},
         {0, -0.6, 0.8},
         {2.0 / 25.0, 1.0 / 25.0, 0.5 / 25.0},
         0.0},
        {"point, without falloff, far away",
         point({0, 300, -400}, {1.0, 0.5, 0.25}, 2.0, false),
         {0, 0, 0},
         {0, -0.6, 0.8},
         {2.0, 1.0, 0.5},
         0.0},
        {"spot, inverse square, on its axis",
         [] {
             // spot() has no parameters for intensity and falloff, so they are set here. The light
             // is 2 away from the queried point, so intensity 8 over a squared distance of 4 gives
             // 2 in each channel.
             hostsim::Light l = spot({0, 0, 2}, {0, 0, -1}, 0.3, 0.1);
             l.inverseSquare = true;
             l.intensity = 8.0;
             return l;
         }(),
         {0, 0, 0},
         {0, 0, -1},
         {2, 2, 2},
         0.0},
    };
    for (const auto& c : cases) {
        hostsim::Scene scene;
        scene.lights = {c.light};
        const Answer a = illuminateFirst(scene, c.at);
        const std::string where = std::string(c.what) + ": " + describe(c.light) + " at " +
                                  text(c.at) + " gave L " + text(a.direction) + " E " +
                                  text(a.colour) + ", expected L " + text(c.direction) + " E " +
                                  text(c.colour);
        // Exact cases use axis directions and 3-4-5 offsets, whose answers can be written as
        // literals: from (0, 3, -4) to the origin is (0, -3, 4) / 5 = (0, -0.6, 0.8). Points built
        // with sine and cosine carry rounding and take the branch below.
        if (c.tolerance == 0.0) {
            EXPECT_TRUE(sameBits(a.direction, c.direction)) << where;
            EXPECT_TRUE(sameBits(a.colour, c.colour)) << where;
            continue;
        }
        // The case's tolerance is for the colour alone. Directions keep a fixed, tight bound, so
        // the 1e-9 allowed for colours in the soft edge cannot hide a wrong direction.
        EXPECT_NEAR(a.direction.x, c.direction.x, 1e-15) << where;
        EXPECT_NEAR(a.direction.y, c.direction.y, 1e-15) << where;
        EXPECT_NEAR(a.direction.z, c.direction.z, 1e-15) << where;
        EXPECT_NEAR(a.colour.x, c.colour.x, c.tolerance) << where;
        EXPECT_NEAR(a.colour.y, c.colour.y, c.tolerance) << where;
        EXPECT_NEAR(a.colour.z, c.colour.z, c.tolerance) << where;
    }
}

// Across the soft edge the light only falls, from full to nothing.
TEST(StandInLights, SpotEdgeFallsSteadily) {
    hostsim::Scene scene;
    // The edge spans 0.4 to 0.6 radians and the loop samples 0.35 to 0.65 in steps of 0.0075, so
    // it starts inside the full cone and ends in the dark.
    scene.lights = {spot({0, 0, 0}, {0, 0, 1}, 0.4, 0.2)};
    // Starting at full brightness makes the first comparison an upper bound on the light inside
    // the cone.
    double previous = 1.0;
    for (int i = 0; i <= 40; ++i) {
        const double angle = 0.35 + 0.3 * i / 40.0;
        const double e = illuminateFirst(scene, atAngle(angle, 1.0)).colour.x;
        EXPECT_LE(e, previous) << "at " << angle << " radians from the axis";
        EXPECT_GE(e, 0.0) << "at " << angle << " radians from the axis";
        previous = e;
    }
    // The last sample, at 0.65, lies past the edge, so the colour there must be exactly zero and
    // not merely small.
    EXPECT_EQ(previous, 0.0);
}

// The item service: which scene `first` walks, where `next` goes, and what it makes of
// items that are not its own.
TEST(StandInItems, FirstWalksTheSceneActiveOnThisThreadAndItemsKeepTheirScene) {
    // Fetched before a scene is active and used throughout: the scene is found when an item is
    // asked for, not when the service is obtained.
    const ItemInfoService& items = hostsim::itemInfoService();
    hostsim::Scene a;
    a.lights = {point({1, 0, 0}, {1, 1, 1}, 1.0, false), point({2, 0, 0}, {1, 1, 1}, 1.0, false)};
    hostsim::Scene b;
    b.lights = {point({3, 0, 0}, {1, 1, 1}, 1.0, false)};

    // Also requires that earlier tests run on this thread have left no scene active.
    EXPECT_EQ(hostsim::activeScene(), nullptr);
    EXPECT_EQ(items.first(ITEM_TYPE_LIGHT, nullptr), nullptr) << "no scene active";
    // Active scenes nest like a stack: when an inner one goes out of scope, the one before it is
    // active again. The braces below set that order, and the checks after each closing brace
    // depend on it.
    const hostsim::ActiveScene outer(a);
    const ItemId firstOfA = items.first(ITEM_TYPE_LIGHT, nullptr);
    ASSERT_NE(firstOfA, nullptr);
    // Compares addresses, so an equal light elsewhere, such as one in a copy of the scene, would
    // not pass.
    EXPECT_EQ(hostsim::lightOf(firstOfA), &a.lights[0]);
    {
        const hostsim::ActiveScene inner(b);
        EXPECT_EQ(hostsim::activeScene(), &b);
        EXPECT_EQ(hostsim::lightOf(items.first(ITEM_TYPE_LIGHT, nullptr)), &b.lights[0]);
        // An item of the outer scene still leads through its own list.
        const ItemId second = items.next(firstOfA);
        EXPECT_EQ(hostsim::lightOf(second), &a.lights[1]);
        EXPECT_EQ(items.next(second), nullptr);
        {
            // A null scene hides the outer ones instead of leaving b in place, so a walk finds
            // nothing until this block ends.
            const hostsim::ActiveScene none(nullptr);
            EXPECT_EQ(items.first(ITEM_TYPE_LIGHT, nullptr), nullptr);
        }
        EXPECT_EQ(hostsim::activeScene(), &b);
    }
    EXPECT_EQ(hostsim::activeScene(), &a);
    // Asking again after other scenes have come and gone gives the same item, so an item can be
    // kept across activations while its scene lives and is unchanged.
    EXPECT_EQ(items.first(ITEM_TYPE_LIGHT, nullptr), firstOfA);

    // A copy of a scene hands out items of its own.
    const hostsim::Scene copy = a;
    const hostsim::ActiveScene ofCopy(copy);
    const ItemId firstOfCopy = items.first(ITEM_TYPE_LIGHT, nullptr);
    EXPECT_NE(firstOfCopy, firstOfA);
    // The walk has to go on in the copy's own list; an item that still led to the original would
    // end at a.lights[1].
    EXPECT_EQ(hostsim::lightOf(items.next(firstOfCopy)), &copy.lights[1]);
}

// Covers items and types the service must refuse, then an item that was valid until its scene's
// list became shorter.
TEST(StandInItems, ItemsThatAreNotTheServicesAnswerNull) {
    const ItemInfoService& items = hostsim::itemInfoService();
    hostsim::Scene scene;
    scene.lights = {hostsim::Light{}, hostsim::Light{}};
    const hostsim::ActiveScene active(scene);
    // Real, initialised storage, so that a service which looks at the first bytes behind the
    // pointer makes a valid read and still has to recognise that the item is not its own.
    double foreign[4] = {1.0, 2.0, 3.0, 4.0};
    const ItemId firstItem = items.first(ITEM_TYPE_LIGHT, nullptr);
    // The answers are fetched while the table is being built, when the scene still has both
    // lights, so a null here cannot come from the shrinking further down.
    const struct {
        const char* what;
        ItemId answer;
    } cases[] = {
        {"first of another item type", items.first(ITEM_TYPE_LIGHT + 1, nullptr)},
        {"first given an item", items.first(ITEM_TYPE_LIGHT, firstItem)},
        {"next of null", items.next(nullptr)},
        {"next of another host's item", items.next(foreign)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.answer, nullptr) << c.what;
    }
    EXPECT_EQ(hostsim::lightOf(foreign), nullptr);

    // An item past the end of a list that has since shrunk is no longer a light.
    const ItemId second = items.next(firstItem);
    // The second item had to be fetched before this. Its index 1 is now outside a list of one, so
    // both reaching it through next and resolving the old item must give null.
    scene.lights.resize(1);
    EXPECT_EQ(items.next(firstItem), nullptr);
    EXPECT_EQ(hostsim::lightOf(second), nullptr);

    const Vec3 at{0, 0, 0};
    // Starting from ones shows that illuminate itself writes zeros for a null item; had they
    // started at zero, an untouched output would pass as well.
    Vec3 direction{1, 1, 1};
    Vec3 colour{1, 1, 1};
    hostsim::illuminate(nullptr, &at, &direction, &colour);
    EXPECT_TRUE(testsupport::isPositiveZero(direction)) << text(direction);
    EXPECT_TRUE(testsupport::isPositiveZero(colour)) << text(colour);
}

// Scenes and samples the shading checks below share.
class StandInShadingTest : public testsupport::ShaderTest {
  protected:
    // Returned by value, so each caller has its own list. The threaded test makes one before its
    // threads start, and they only read it.
    static std::vector<testsupport::SampleInput> samples() {
        return {
            testsupport::kWorkedSample,
            {{1.0, 2.0, -1.0}, {0.3, 0.9, 0.1}, {0.2, 0.9, 0.5}, 0.2, 1.0, 0.7, 0.3},
            {{-2.0, 0.5, 3.0}, {0.0, 0.0, 2.0}, {1.0, 1.0, 1.0}, 0.97, 0.5, 1.0, 0.05},
            {{0.0, -1.0, 0.5}, {-0.6, 0.8, 0.0}, {0.7, 0.1, 0.1}, 0.0, 1.0, 1.0, 0.9},
        };
    }

    // What the module writes for `in` with `lights` active on the calling thread.
    Vec3 shade(ShaderInstanceHandle* instance, const hostsim::Scene& lights,
               const testsupport::SampleInput& in) const {
        // Has to be in place before evaluate runs, because the lights come from whichever scene is
        // active on the calling thread.
        const hostsim::ActiveScene active(lights);
        ShadingSample record = testsupport::recordOf(in);
        shader.table.evaluate(instance, &record);
        return record.color;
    }
};

// Two scenes active on two threads at once: each thread's samples are shaded with its own
// scene's lights only.
TEST_F(StandInShadingTest, TwoScenesOnTwoThreadsAtOnceEachShadeWithTheirOwnLights) {
    hostsim::Scene scenes[2];
    testsupport::fillScene(scenes[0], {testsupport::kWorkedLight});
    scenes[1].lights = {spot({0, 6, 0}, {0, -1, 0}, 0.6, 0.2),
                        point({3, 3, 3}, {0.9, 0.8, 0.2}, 20.0, true)};
    const std::vector<testsupport::SampleInput> in = samples();
    // Worked out on the main thread before the others start, so the threads only read these
    // colours and need no lock.
    std::vector<Vec3> expected[2];
    for (int s = 0; s < 2; ++s) {
        for (const testsupport::SampleInput& sample : in) {
            expected[s].push_back(testsupport::steps(sample, scenes[s]).color);
        }
    }
    // If both scenes gave a sample the same colour, a thread shading with the other scene's lights
    // would go unnoticed.
    for (std::size_t i = 0; i < in.size(); ++i) {
        ASSERT_FALSE(sameBits(expected[0][i], expected[1][i]))
            << "the two scenes must light sample " << i << " differently";
    }

    // One instance for each thread, so no instance is evaluated by two threads at once and a wrong
    // colour is not the effect of sharing one.
    ShaderInstanceHandle* instances[2] = {create(), create()};
    ASSERT_NE(instances[0], nullptr);
    ASSERT_NE(instances[1], nullptr);
    // The first gate holds both threads until each has its scene active. The second keeps both
    // scenes active until the slower thread has finished its rounds. Without them one thread could
    // run alone, and the test would not cover two active scenes at once.
    testsupport::StartGate bothActive(2);
    testsupport::StartGate bothDone(2);
    // Each thread appends to its own list, and the main thread reads them after the joins, so no
    // lock is needed.
    std::vector<std::string> failures[2];
    std::vector<std::thread> threads;
    for (int s = 0; s < 2; ++s) {
        // The scene number is captured by value because the loop changes it while the thread runs.
        // The rest is captured by reference and stays alive until the joins.
        threads.emplace_back([&, s] {
            const hostsim::ActiveScene active(scenes[s]);
            bothActive.arriveAndWait();
            for (int round = 0; round < 200; ++round) {
                for (std::size_t i = 0; i < in.size(); ++i) {
                    ShadingSample record = testsupport::recordOf(in[i]);
                    shader.table.evaluate(instances[s], &record);
                    // Keeps at most four messages per thread; with 200 rounds of four samples, a
                    // steady fault would otherwise produce 800.
                    if (!sameBits(record.color, expected[s][i]) && failures[s].size() < 4) {
                        failures[s].push_back(
                            "round " + std::to_string(round) + ", " + testsupport::describe(in[i]) +
                            ": " + text(record.color) + ", expected " + text(expected[s][i]));
                    }
                }
            }
            bothDone.arriveAndWait();
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int s = 0; s < 2; ++s) {
        for (const std::string& f : failures[s]) {
            ADD_FAILURE() << "scene " << s << ": " << f;
        }
    }
}

// What a shadow query was asked, and what it answered.
struct ShadowRecorder {
    struct Query {
        Vec3 from;
        Vec3 towardsLight;
        double distance;
    };
    bool block = false;
    std::vector<Query> queries;

    // Static, so that it can be handed over as a plain function with the recorder as its context.
    // The cast drops a const added by the signature alone: query() passes a non-const recorder, so
    // writing to it is well defined. The list has no lock, so queries must come from one thread at
    // a time.
    static bool blocked(const void* context, const Vec3& from, const Vec3& towardsLight,
                        double distance) {
        auto* self = static_cast<ShadowRecorder*>(const_cast<void*>(context));
        self->queries.push_back({from, towardsLight, distance});
        return self->block;
    }
    // Holds a bare pointer to this recorder, which must stay in place and alive until the last
    // query through the scene.
    hostsim::ShadowQuery query() { return {blocked, this}; }
};

// The shadow query is asked from the queried point towards the light, and a blocked light
// keeps its direction with its colour at zero.
TEST(StandInShadows, QueryIsAskedFromTheQueriedPointAndBlocksTheColourOnly) {
    // The kind keeps Light's default, and the infinite distance expected below counts on that
    // being a distant light.
    hostsim::Light distant;
    distant.direction = Vec3{0.0, -0.6, -0.8};
    distant.colour = Vec3{0.5, 0.25, 1.0};
    // The distances follow from the positions: (0, 3, -4) and (3, 4, 0) are both 5 from the
    // origin, and the spot at height 2 is 3 above the point at height -1.
    const struct {
        const char* what;
        hostsim::Light light;
        Vec3 at;
        double distance;
    } cases[] = {
        {"distant", distant, {1, 2, 3}, kInf},
        {"point", point({0, 3, -4}, {1, 1, 1}, 1.0, false), {0, 0, 0}, 5.0},
        {"point, inverse square", point({3, 4, 0}, {1, 1, 1}, 4.0, true), {0, 0, 0}, 5.0},
        {"spot", spot({0, 2, 0}, {0, -1, 0}, 0.5, 0.1), {0, -1, 0}, 3.0},
    };
    for (const auto& c : cases) {
        for (const bool block : {false, true}) {
            hostsim::Scene scene;
            scene.lights = {c.light};
            // Taken before the scene gets its shadow query, so it is the unshadowed answer that
            // both the open and the blocked runs are measured against.
            const Answer open = illuminateFirst(scene, c.at);
            ShadowRecorder recorder;
            recorder.block = block;
            scene.shadows = recorder.query();
            const Answer a = illuminateFirst(scene, c.at);
            const std::string where = std::string(c.what) + (block ? ", blocked" : ", open") +
                                      ": " + describe(c.light) + " at " + text(c.at);
            // Stops the test when the count is wrong, as the next line reads the first entry.
            ASSERT_EQ(recorder.queries.size(), 1u) << where;
            const ShadowRecorder::Query& q = recorder.queries[0];
            EXPECT_TRUE(sameBits(q.from, c.at)) << where << ": asked from " << text(q.from);
            // A light's direction runs from the light to the point, so the query has to go the
            // opposite way. Negating (0, -0.6, -0.8) gives (-0, 0.6, 0.8), and because the
            // comparison is on bits, the sign of the zero counts too.
            const Vec3 back{-open.direction.x, -open.direction.y, -open.direction.z};
            EXPECT_TRUE(sameBits(q.towardsLight, back))
                << where << ": asked towards " << text(q.towardsLight);
            // Allows a few units in the last place, as a distance comes out of a square root,
            // while two infinities still compare equal.
            EXPECT_DOUBLE_EQ(q.distance, c.distance) << where;
            EXPECT_TRUE(sameBits(a.direction, open.direction))
                << where << ": L " << text(a.direction) << ", open " << text(open.direction);
            const Vec3 colour = block ? Vec3{0.0, 0.0, 0.0} : open.colour;
            EXPECT_TRUE(sameBits(a.colour, colour))
                << where << ": E " << text(a.colour) << ", expected " << text(colour);
        }
    }
}

// Through the module: every light is asked about from the point the steps lift the sample
// to, and a scene whose lights are all blocked shades as one whose lights send nothing.
TEST_F(StandInShadingTest, ModuleShadesBlockedLightsAsLightsOfNoColour) {
    ShaderInstanceHandle* instance = create();
    ASSERT_NE(instance, nullptr);
    hostsim::Scene lit;
    lit.lights = {spot({0, 6, 0}, {0, -1, 0}, 0.6, 0.2),
                  point({3, 3, 3}, {0.9, 0.8, 0.2}, 20.0, true), hostsim::Light{}};
    for (const testsupport::SampleInput& in : samples()) {
        const std::string where = testsupport::describe(in);
        // Reference result without shadows; its lifted point is where the lights are evaluated
        // below and where each shadow query must start.
        const reference::Result open = testsupport::steps(in, lit);
        std::vector<testsupport::LightSample> dark;
        // Keeps each light with its true direction and zeroes the colour, instead of passing an
        // empty list. A light of no colour still goes through the arithmetic, where zero times an
        // infinity or a NaN is a NaN, so the two need not agree to the bit.
        for (const hostsim::Light& light : lit.lights) {
            testsupport::LightSample l{};
            hostsim::lightAt(light, open.liftedPoint, l.direction, l.colour);
            l.colour = Vec3{0.0, 0.0, 0.0};
            dark.push_back(l);
        }
        const reference::Result blocked = testsupport::steps(in, dark);

        ShadowRecorder recorder;
        // A fresh copy for each sample, because it points at this sample's recorder; lit itself
        // stays without a shadow query.
        hostsim::Scene shadowed = lit;
        shadowed.shadows = recorder.query();
        // The recorder does not block yet, so merely having a shadow query in the scene must leave
        // the colour unchanged to the bit.
        EXPECT_TRUE(sameBits(shade(instance, shadowed, in), open.color)) << where;
        // One query for each of the three lights, whether or not a light adds anything to the
        // sample's colour.
        ASSERT_EQ(recorder.queries.size(), lit.lights.size()) << where;
        for (const ShadowRecorder::Query& q : recorder.queries) {
            EXPECT_TRUE(sameBits(q.from, open.liftedPoint))
                << where << ": asked from " << text(q.from) << ", lifted point "
                << text(open.liftedPoint);
        }

        // Set after the recorded queries have been checked, since the next shading adds its own to
        // the same list. The scene reaches the recorder through a pointer, so the change takes
        // effect without setting shadows again.
        recorder.block = true;
        const Vec3 colour = shade(instance, shadowed, in);
        EXPECT_TRUE(sameBits(colour, blocked.color))
            << where << ": " << text(colour) << ", expected " << text(blocked.color);
    }
}

} // namespace
