// The environment map's conversion into distant lights, the built-in maps and the background
// lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "environment_fingerprints.h"
#include "render/environment.h"
#include "test_maps.h"

using render::EnvironmentLight;
using render::EnvironmentMap;
using render_test::constantMap;
using render_test::makeMap;
using render_test::Rgb;

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

std::string describe(const Vec3& v) {
    std::ostringstream out;
    out.precision(17);
    out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return out.str();
}

double length(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

double angleBetween(const Vec3& a, const Vec3& b) {
    const double c = (a.x * b.x + a.y * b.y + a.z * b.z) / (length(a) * length(b));
    return std::acos(std::clamp(c, -1.0, 1.0));
}

// The direction towards the sky of texel (u, v)'s centre, by the header's convention, from the
// library's trigonometry.
Vec3 texelCentre(int u, int v, int width, int height) {
    const double theta = pi * (v + 0.5) / height;
    const double phi = 2.0 * pi * (u + 0.5) / width - pi;
    return Vec3{std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi)};
}

// A map with a little of everything: a sky gradient, a bright patch, colour that varies by
// texel, and a few texels of no light.
EnvironmentMap varied(int width, int height) {
    return makeMap(width, height, [=](int u, int v) {
        if ((u * 7 + v * 3) % 23 == 0) {
            return Rgb{0.0f, 0.0f, 0.0f};
        }
        const float base = 0.1f + 0.05f * static_cast<float>((u * 13 + v * 29) % 17);
        const bool patch =
            u >= width / 3 && u < width / 3 + 3 && v >= height / 4 && v < height / 4 + 2;
        const float k = patch ? 40.0f : 1.0f;
        return Rgb{k * base, k * base * 0.8f + 0.01f * static_cast<float>(v), k * 0.5f};
    });
}

// Invalid texels of every kind among valid ones: they carry no light.
EnvironmentMap spoiled(int width, int height) {
    return makeMap(width, height, [](int u, int v) {
        switch ((u + 2 * v) % 6) {
        case 0:
            return Rgb{notANumber, 1.0f, 1.0f};
        case 1:
            return Rgb{1.0f, infinity, 1.0f};
        case 2:
            return Rgb{1.0f, 1.0f, -0.5f};
        case 3:
            return Rgb{-infinity, 2.0f, 2.0f};
        default:
            return Rgb{0.5f + static_cast<float>(u), 0.25f, 1.0f + static_cast<float>(v)};
        }
    });
}

// A light's six doubles as bits, for comparisons to the bit.
std::array<std::uint64_t, 6> bitsOf(const EnvironmentLight& light) {
    return {std::bit_cast<std::uint64_t>(light.direction.x),
            std::bit_cast<std::uint64_t>(light.direction.y),
            std::bit_cast<std::uint64_t>(light.direction.z),
            std::bit_cast<std::uint64_t>(light.colour.x),
            std::bit_cast<std::uint64_t>(light.colour.y),
            std::bit_cast<std::uint64_t>(light.colour.z)};
}

struct MapCase {
    std::string name;
    EnvironmentMap map;
};

std::vector<MapCase> mapCases() {
    std::vector<MapCase> cases{
        {"constant 1x1", constantMap(1, 1, {1.0f, 2.0f, 3.0f})},
        {"constant 8x4", constantMap(8, 4, {0.5f, 0.5f, 0.5f})},
        {"varied 64x32", varied(64, 32)},
        {"varied 33x17 (odd sides)", varied(33, 17)},
        {"very wide 1024x1", varied(1024, 1)},
        {"very wide 512x2", varied(512, 2)},
        {"very tall 1x512", varied(1, 512)},
        {"very tall 3x256", varied(3, 256)},
        {"spoiled 16x8", spoiled(16, 8)},
        {"one bright texel",
         makeMap(32, 16,
                 [](int u, int v) {
                     return u == 5 && v == 3 ? Rgb{1000.0f, 900.0f, 800.0f} : Rgb{0.0f, 0.0f, 0.0f};
                 })},
        {"huge radiance", constantMap(4, 2, {3.0e38f, 3.0e38f, 1.0e38f})},
        {"tiny radiance", constantMap(4, 2, {1.0e-44f, 1.0e-40f, 1.0e-38f})},
    };
    for (std::string_view name : render::builtInEnvironmentNames()) {
        cases.push_back({"built-in " + std::string(name), *render::builtInEnvironment(name)});
    }
    return cases;
}

} // namespace

// The colours add up to the map's integral. Both sides add the same n non-negative terms,
// radiance times solid angle, in different orders (the lights region by region, the integral
// row by row in long double) with solid angles from different formulas of a few units in the
// last place each: their difference is at most about 2n rounding errors of 2^-53 of the total,
// with n the number of texels, and a few more for the solid angles.
TEST(EnvironmentLightsTest, ColoursAddUpToTheMapIntegral) {
    for (const MapCase& c : mapCases()) {
        const render_test::Integral integral = render_test::mapIntegral(c.map);
        const auto texels = static_cast<double>(c.map.width) * c.map.height;
        const double tolerance = (2.0 * texels + 16.0) * 0x1p-53;
        for (int count : {1, 2, 7, 64, 1000, 1 << 20}) {
            SCOPED_TRACE(c.name + ", " + std::to_string(count) + " lights");
            const std::vector<EnvironmentLight> lights = render::environmentLights(c.map, count);
            ASSERT_FALSE(lights.empty());
            double r = 0.0, g = 0.0, b = 0.0;
            for (const EnvironmentLight& light : lights) {
                r += light.colour.x;
                g += light.colour.y;
                b += light.colour.z;
            }
            EXPECT_NEAR(r, static_cast<double>(integral.r),
                        tolerance * static_cast<double>(integral.r));
            EXPECT_NEAR(g, static_cast<double>(integral.g),
                        tolerance * static_cast<double>(integral.g));
            EXPECT_NEAR(b, static_cast<double>(integral.b),
                        tolerance * static_cast<double>(integral.b));
        }
    }
}

// A map of one radiance everywhere holds that radiance times the whole sphere's 4 pi.
TEST(EnvironmentLightsTest, ConstantMapHoldsFourPiTimesItsRadiance) {
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{
             {1, 1}, {2, 1}, {1, 2}, {4, 2}, {256, 128}, {2000, 3}, {3, 2000}}) {
        for (int count : {1, 64}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + ", " +
                         std::to_string(count) + " lights");
            const auto lights =
                render::environmentLights(constantMap(width, height, {1.0f, 1.0f, 1.0f}), count);
            double sum = 0.0;
            for (const EnvironmentLight& light : lights) {
                sum += light.colour.y;
            }
            const double texels = static_cast<double>(width) * height;
            EXPECT_NEAR(sum, 4.0 * pi, (2.0 * texels + 16.0) * 0x1p-53 * 4.0 * pi);
        }
    }
}

// Every light is finite, with a unit direction and no negative channel.
TEST(EnvironmentLightsTest, EveryLightIsFiniteWithAUnitDirection) {
    for (const MapCase& c : mapCases()) {
        for (int count : {1, 3, 64, 5000}) {
            SCOPED_TRACE(c.name + ", " + std::to_string(count) + " lights");
            for (const EnvironmentLight& light : render::environmentLights(c.map, count)) {
                SCOPED_TRACE("direction " + describe(light.direction) + ", colour " +
                             describe(light.colour));
                EXPECT_NEAR(length(light.direction), 1.0, 1e-12);
                EXPECT_TRUE(std::isfinite(light.colour.x) && std::isfinite(light.colour.y) &&
                            std::isfinite(light.colour.z));
                EXPECT_GE(light.colour.x, 0.0);
                EXPECT_GE(light.colour.y, 0.0);
                EXPECT_GE(light.colour.z, 0.0);
            }
        }
    }
}

// How many lights come back: `count` when the map has that many lit texels, one per lit texel
// when it has fewer, none for a count below one or a map without light or size.
TEST(EnvironmentLightsTest, NumberOfLights) {
    EnvironmentMap mismatched = constantMap(4, 2, {1.0f, 1.0f, 1.0f});
    mismatched.rgb.pop_back();
    EnvironmentMap negativeSides = constantMap(4, 2, {1.0f, 1.0f, 1.0f});
    negativeSides.width = -4;
    negativeSides.height = -2;
    const EnvironmentMap threeLit = makeMap(8, 4, [](int u, int v) {
        return (u == 0 && v == 0) || (u == 7 && v == 3) || (u == 4 && v == 1)
                   ? Rgb{1.0f, 0.0f, 0.0f}
                   : Rgb{0.0f, 0.0f, 0.0f};
    });
    struct Case {
        std::string name;
        EnvironmentMap map;
        int count;
        std::size_t expected;
    };
    const std::vector<Case> cases{
        {"64 of a 64x32 map", varied(64, 32), 64, 64},
        {"5 of a 64x32 map", varied(64, 32), 5, 5},
        {"1 of a 1x1 map", constantMap(1, 1, {1.0f, 1.0f, 1.0f}), 1, 1},
        {"64 of a 1x1 map", constantMap(1, 1, {1.0f, 1.0f, 1.0f}), 64, 1},
        {"100 of a 8x4 map", constantMap(8, 4, {1.0f, 1.0f, 1.0f}), 100, 32},
        {"32 of a 8x4 map", constantMap(8, 4, {1.0f, 1.0f, 1.0f}), 32, 32},
        {"10 of three lit texels", threeLit, 10, 3},
        {"2 of three lit texels", threeLit, 2, 2},
        {"10 of a map of spoiled texels only",
         makeMap(4, 4,
                 [](int u, int) {
                     return Rgb{u % 2 ? notANumber : -1.0f, 1.0f, 1.0f};
                 }),
         10, 0},
        {"0 of a lit map", varied(16, 8), 0, 0},
        {"-5 of a lit map", varied(16, 8), -5, 0},
        {"minimum int of a lit map", varied(16, 8), std::numeric_limits<int>::min(), 0},
        {"64 of a black map", constantMap(16, 8, {0.0f, 0.0f, 0.0f}), 64, 0},
        {"64 of an empty map", EnvironmentMap{}, 64, 0},
        {"64 of a map missing a value", mismatched, 64, 0},
        {"64 of a map with negative sides", negativeSides, 64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render::environmentLights(c.map, c.count).size(), c.expected);
    }
}

// The direction convention: with one lit texel the one light travels from that texel's
// centre towards the scene.
TEST(EnvironmentLightsTest, OneLitTexelLightsFromItsCentre) {
    struct Case {
        int width, height, u, v;
        Vec3 towardsSky; // written out from the header's convention
    };
    const double h = std::sqrt(0.5);
    const std::vector<Case> cases{
        // The map's centre looks along +z, a quarter of the way in along -x, three quarters
        // along +x, its edges along -z; the top row is up, the bottom row down.
        {4, 2, 2, 0, {0.5, h, 0.5}},
        {4, 2, 1, 0, {-0.5, h, 0.5}},
        {4, 2, 0, 1, {-0.5, -h, -0.5}},
        {4, 2, 3, 1, {0.5, -h, -0.5}},
        {8, 1, 3, 0, {-std::sin(pi / 8.0), 0.0, std::cos(pi / 8.0)}},
        {8, 1, 5, 0, {std::sin(3.0 * pi / 8.0), 0.0, std::cos(3.0 * pi / 8.0)}},
        {8, 1, 7, 0, {std::sin(7.0 * pi / 8.0), 0.0, std::cos(7.0 * pi / 8.0)}},
        {1, 1, 0, 0, {0.0, 0.0, 1.0}},
        {1, 3, 0, 0, {0.0, std::sqrt(0.75), 0.5}},
        {256, 128, 17, 0, texelCentre(17, 0, 256, 128)},
        {256, 128, 200, 127, texelCentre(200, 127, 256, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " map, texel (" +
                     std::to_string(c.u) + ", " + std::to_string(c.v) + ")");
        const EnvironmentMap map = makeMap(c.width, c.height, [&](int u, int v) {
            return u == c.u && v == c.v ? Rgb{2.0f, 3.0f, 4.0f} : Rgb{0.0f, 0.0f, 0.0f};
        });
        const auto lights = render::environmentLights(map, 8);
        ASSERT_EQ(lights.size(), 1u);
        EXPECT_NEAR(lights[0].direction.x, -c.towardsSky.x, 1e-14);
        EXPECT_NEAR(lights[0].direction.y, -c.towardsSky.y, 1e-14);
        EXPECT_NEAR(lights[0].direction.z, -c.towardsSky.z, 1e-14);
    }
}

// One light for a few lit texels comes from their mean direction weighted by energy,
// luminance times solid angle; where that mean vanishes, from the brightest texel.
TEST(EnvironmentLightsTest, OneLightComesFromTheEnergyWeightedMean) {
    struct Lit {
        int u, v;
        Rgb radiance;
    };
    struct Case {
        std::string name;
        int width, height;
        std::vector<Lit> lit;
        bool fromBrightest; // the mean vanishes
    };
    const std::vector<Case> cases{
        {"two texels of one row, one three times the other",
         8,
         4,
         {{1, 1, {1.0f, 1.0f, 1.0f}}, {2, 1, {3.0f, 3.0f, 3.0f}}},
         false},
        {"the same radiance in rows of different solid angle",
         8,
         4,
         {{3, 0, {1.0f, 1.0f, 1.0f}}, {3, 1, {1.0f, 1.0f, 1.0f}}},
         false},
        {"green outweighs red and blue by luminance",
         8,
         4,
         {{0, 2, {1.0f, 0.0f, 0.0f}}, {4, 2, {0.0f, 1.0f, 0.0f}}, {6, 3, {0.0f, 0.0f, 1.0f}}},
         false},
        {"two opposite texels, the second brighter",
         4,
         2,
         {{0, 0, {1.0f, 1.0f, 1.0f}}, {2, 1, {2.0f, 2.0f, 2.0f}}},
         false},
        {"a ring round the horizon, all alike: the first texel",
         8,
         1,
         {{0, 0, {1.0f, 1.0f, 1.0f}},
          {1, 0, {1.0f, 1.0f, 1.0f}},
          {2, 0, {1.0f, 1.0f, 1.0f}},
          {3, 0, {1.0f, 1.0f, 1.0f}},
          {4, 0, {1.0f, 1.0f, 1.0f}},
          {5, 0, {1.0f, 1.0f, 1.0f}},
          {6, 0, {1.0f, 1.0f, 1.0f}},
          {7, 0, {1.0f, 1.0f, 1.0f}}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EnvironmentMap map = makeMap(c.width, c.height, [&](int u, int v) {
            for (const Lit& l : c.lit) {
                if (l.u == u && l.v == v) {
                    return l.radiance;
                }
            }
            return Rgb{0.0f, 0.0f, 0.0f};
        });
        Vec3 mean{0.0, 0.0, 0.0};
        for (const Lit& l : c.lit) {
            const double omega =
                2.0 * pi / c.width *
                (std::cos(pi * l.v / c.height) - std::cos(pi * (l.v + 1) / c.height));
            const double e = (0.2126 * static_cast<double>(l.radiance.r) +
                              0.7152 * static_cast<double>(l.radiance.g) +
                              0.0722 * static_cast<double>(l.radiance.b)) *
                             omega;
            const Vec3 d = texelCentre(l.u, l.v, c.width, c.height);
            mean = Vec3{mean.x + e * d.x, mean.y + e * d.y, mean.z + e * d.z};
        }
        const Vec3 expected =
            c.fromBrightest
                ? texelCentre(c.lit[0].u, c.lit[0].v, c.width, c.height)
                : Vec3{mean.x / length(mean), mean.y / length(mean), mean.z / length(mean)};
        const auto lights = render::environmentLights(map, 1);
        ASSERT_EQ(lights.size(), 1u);
        const Vec3 from{-lights[0].direction.x, -lights[0].direction.y, -lights[0].direction.z};
        EXPECT_LT(length(Vec3{from.x - expected.x, from.y - expected.y, from.z - expected.z}),
                  1e-12)
            << "from " << describe(from) << ", expected " << describe(expected);
    }
}

// With a light for every lit texel, each light is that texel: its radiance times its solid
// angle, from its centre.
TEST(EnvironmentLightsTest, ALightPerTexelIsEachTexel) {
    for (const auto& [width, height] :
         std::vector<std::pair<int, int>>{{8, 4}, {5, 3}, {16, 1}, {1, 16}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const EnvironmentMap map = varied(width, height);
        const auto lights = render::environmentLights(map, width * height);
        std::vector<bool> seen(static_cast<std::size_t>(width * height), false);
        for (const EnvironmentLight& light : lights) {
            SCOPED_TRACE("light from " + describe(light.direction));
            // The texel whose centre is nearest the light's origin.
            int best = -1;
            double bestDistance = 10.0;
            for (int t = 0; t < width * height; ++t) {
                const Vec3 centre = texelCentre(t % width, t / width, width, height);
                const double d =
                    length(Vec3{centre.x + light.direction.x, centre.y + light.direction.y,
                                centre.z + light.direction.z});
                if (d < bestDistance) {
                    bestDistance = d;
                    best = t;
                }
            }
            ASSERT_GE(best, 0);
            EXPECT_LT(bestDistance, 1e-14);
            EXPECT_FALSE(seen[static_cast<std::size_t>(best)]);
            seen[static_cast<std::size_t>(best)] = true;
            const int v = best / width;
            const double omega =
                2.0 * pi / width * (std::cos(pi * v / height) - std::cos(pi * (v + 1) / height));
            const std::size_t i = static_cast<std::size_t>(best) * 3;
            for (std::size_t k = 0; k < 3; ++k) {
                const double expected = static_cast<double>(map.rgb[i + k]) * omega;
                const double got = k == 0   ? light.colour.x
                                   : k == 1 ? light.colour.y
                                            : light.colour.z;
                EXPECT_NEAR(got, expected, 1e-14 * expected) << "channel " << k;
            }
        }
    }
}

// Importance: the light goes where the energy is. A small bright source in a dim sky gets a
// light of its own, the first (the brightest), from the source; the lights come brightest
// first.
TEST(EnvironmentLightsTest, ABrightSourceGetsItsOwnLight) {
    struct Case {
        int u, v;
    };
    for (const Case& c : std::vector<Case>{{10, 5}, {0, 0}, {63, 31}, {32, 16}, {47, 2}}) {
        SCOPED_TRACE("source at texel (" + std::to_string(c.u) + ", " + std::to_string(c.v) +
                     ") of a 64x32 sky");
        const EnvironmentMap map = makeMap(64, 32, [&](int u, int v) {
            return u == c.u && v == c.v ? Rgb{5000.0f, 5000.0f, 5000.0f} : Rgb{0.2f, 0.3f, 0.5f};
        });
        const auto lights = render::environmentLights(map, 16);
        ASSERT_EQ(lights.size(), 16u);
        const Vec3 from{-lights[0].direction.x, -lights[0].direction.y, -lights[0].direction.z};
        const Vec3 centre = texelCentre(c.u, c.v, 64, 32);
        EXPECT_LT(length(Vec3{from.x - centre.x, from.y - centre.y, from.z - centre.z}), 1e-14)
            << "brightest light from " << describe(from);
        // Brightest first, to the rounding that tells the order of equal regions.
        const auto luma = [](const Vec3& k) { return 0.2126 * k.x + 0.7152 * k.y + 0.0722 * k.z; };
        for (std::size_t i = 1; i < lights.size(); ++i) {
            EXPECT_GE(luma(lights[i - 1].colour) * (1.0 + 1e-12), luma(lights[i].colour))
                << "light " << i;
        }
    }
}

// Lights split the energy evenly: on a constant map no light carries more than a small
// multiple of its fair share.
TEST(EnvironmentLightsTest, LightsShareTheEnergyOfAnEvenMap) {
    for (int count : {2, 8, 64}) {
        SCOPED_TRACE(std::to_string(count) + " lights of a constant 256x128 map");
        const auto lights =
            render::environmentLights(constantMap(256, 128, {1.0f, 1.0f, 1.0f}), count);
        ASSERT_EQ(lights.size(), static_cast<std::size_t>(count));
        for (const EnvironmentLight& light : lights) {
            EXPECT_LT(light.colour.y, 2.0 * 4.0 * pi / count) << describe(light.direction);
        }
    }
}

// The same map and count give the same lights to the bit, and a map that differs only in its
// spoiled texels gives the same lights as one where they are black.
TEST(EnvironmentLightsTest, LightsAreDeterministic) {
    const EnvironmentMap map = spoiled(40, 20);
    EnvironmentMap blackened = map;
    for (std::size_t t = 0; t < blackened.rgb.size(); t += 3) {
        float* c = &blackened.rgb[t];
        if (!(c[0] >= 0.0f && c[1] >= 0.0f && c[2] >= 0.0f) || std::isinf(c[0]) ||
            std::isinf(c[1]) || std::isinf(c[2])) {
            c[0] = c[1] = c[2] = 0.0f;
        }
    }
    for (int count : {1, 9, 64}) {
        SCOPED_TRACE(std::to_string(count) + " lights");
        const auto first = render::environmentLights(map, count);
        const auto again = render::environmentLights(map, count);
        const auto black = render::environmentLights(blackened, count);
        ASSERT_EQ(first.size(), again.size());
        ASSERT_EQ(first.size(), black.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            SCOPED_TRACE("light " + std::to_string(i));
            EXPECT_EQ(bitsOf(first[i]), bitsOf(again[i]));
            EXPECT_EQ(bitsOf(first[i]), bitsOf(black[i]));
        }
    }
}

// The built-in maps: their names, their size, and radiance that is finite, not negative and
// lit somewhere.
TEST(BuiltInEnvironmentTest, EveryNameGivesAFullMap) {
    const std::vector<std::string_view> names = render::builtInEnvironmentNames();
    EXPECT_EQ(names, (std::vector<std::string_view>{"studio", "sky", "sunset"}));
    for (std::string_view name : names) {
        SCOPED_TRACE(std::string(name));
        const std::optional<EnvironmentMap> map = render::builtInEnvironment(name);
        ASSERT_TRUE(map.has_value());
        EXPECT_EQ(map->width, 256);
        EXPECT_EQ(map->height, 128);
        ASSERT_EQ(map->rgb.size(), 256u * 128u * 3u);
        EXPECT_TRUE(std::all_of(map->rgb.begin(), map->rgb.end(),
                                [](float x) { return std::isfinite(x) && x >= 0.0f; }));
        EXPECT_FALSE(render::environmentLights(*map, 1).empty());
    }
}

TEST(BuiltInEnvironmentTest, OtherNamesGiveNothing) {
    for (std::string_view name :
         std::vector<std::string_view>{"", "Studio", "studio ", " sky", "sky\n", "forest", "sunse",
                                       "sunsets", std::string_view("sky\0", 4)}) {
        SCOPED_TRACE("\"" + std::string(name) + "\"");
        EXPECT_FALSE(render::builtInEnvironment(name).has_value());
    }
}

// Each built-in's main source is where its look puts it: the sun of the sky and the sunset
// gets the brightest light of 64; the studio's brightest texels are its key soft box.
TEST(BuiltInEnvironmentTest, MainSourceIsWhereTheLookPutsIt) {
    const auto unit = [](double x, double y, double z) {
        const double l = std::sqrt(x * x + y * y + z * z);
        return Vec3{x / l, y / l, z / l};
    };
    struct Case {
        std::string_view name;
        bool byLight;       // the brightest light, else the brightest texel
        Vec3 source;        // towards the sky
        double withinAngle; // radians
    };
    const std::vector<Case> cases{
        // The sun, high over the left shoulder of a viewer looking along +z.
        {"sky", true, unit(-0.45, 0.75, -0.5), 0.05},
        // The sun, low ahead of that viewer.
        {"sunset", true, unit(0.2, 0.06, 1.0), 0.05},
        // The key soft box, front left and above: columns 22..41, rows 30..47.
        {"studio", false, texelCentre(32, 39, 256, 128), 0.35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", source " + describe(c.source));
        const EnvironmentMap map = *render::builtInEnvironment(c.name);
        Vec3 from{0.0, 0.0, 0.0};
        if (c.byLight) {
            const auto lights = render::environmentLights(map, 64);
            ASSERT_EQ(lights.size(), 64u);
            from = Vec3{-lights[0].direction.x, -lights[0].direction.y, -lights[0].direction.z};
        } else {
            double brightest = -1.0;
            for (int t = 0; t < map.width * map.height; ++t) {
                const auto i = static_cast<std::size_t>(t) * 3;
                const double luma = 0.2126 * static_cast<double>(map.rgb[i]) +
                                    0.7152 * static_cast<double>(map.rgb[i + 1]) +
                                    0.0722 * static_cast<double>(map.rgb[i + 2]);
                if (luma > brightest) {
                    brightest = luma;
                    from = texelCentre(t % map.width, t / map.width, map.width, map.height);
                }
            }
        }
        EXPECT_LT(angleBetween(from, c.source), c.withinAngle) << "from " << describe(from);
    }
}

// The sky: bluer overhead than at the horizon, brighter than the ground.
TEST(BuiltInEnvironmentTest, SkyIsBlueOverheadAndDarkBelow) {
    const EnvironmentMap sky = *render::builtInEnvironment("sky");
    const Vec3 zenith = render::environmentRadiance(sky, Vec3{0.0, 1.0, 0.0});
    const Vec3 horizon = render::environmentRadiance(sky, Vec3{1.0, 0.02, 0.0});
    const Vec3 ground = render::environmentRadiance(sky, Vec3{0.0, -1.0, 0.0});
    SCOPED_TRACE("zenith " + describe(zenith) + ", horizon " + describe(horizon) + ", ground " +
                 describe(ground));
    EXPECT_GT(zenith.z / zenith.x, horizon.z / horizon.x);
    EXPECT_GT(zenith.z, zenith.x);
    EXPECT_LT(ground.y, horizon.y);
    EXPECT_LT(ground.y, zenith.y);
}

// The built-in maps, their lights and their background, to the bit: the same on every
// platform.
TEST(BuiltInEnvironmentTest, SameBitsOnEveryPlatform) {
    for (const render_test::Fingerprint& expected : render_test::expectedFingerprints) {
        SCOPED_TRACE(std::string(expected.name));
        const render_test::Fingerprint got =
            render_test::fingerprintOf(expected.name, *render::builtInEnvironment(expected.name));
        EXPECT_EQ(got.map, expected.map) << std::hex << "0x" << got.map;
        EXPECT_EQ(got.lights, expected.lights) << std::hex << "0x" << got.lights;
        EXPECT_EQ(got.background, expected.background) << std::hex << "0x" << got.background;
    }
}

// The background lookup, on a map whose texels all differ.
class EnvironmentRadianceTest : public ::testing::Test {
  protected:
    static constexpr int width = 8;
    static constexpr int height = 4;
    const EnvironmentMap map = makeMap(width, height, [](int u, int v) {
        return Rgb{static_cast<float>(u), static_cast<float>(v), static_cast<float>(1 + u + 8 * v)};
    });

    Vec3 texel(int u, int v) const {
        return Vec3{static_cast<double>(u), static_cast<double>(v),
                    static_cast<double>(1 + u + 8 * v)};
    }
};

// Seen along a texel's centre, the map gives that texel, whatever the direction's length.
TEST_F(EnvironmentRadianceTest, TexelCentresGiveTheirTexel) {
    for (int v = 0; v < height; ++v) {
        for (int u = 0; u < width; ++u) {
            for (double scale : {1.0, 1e-300, 3.0, 1e300}) {
                const Vec3 d = texelCentre(u, v, width, height);
                const Vec3 along{d.x * scale, d.y * scale, d.z * scale};
                SCOPED_TRACE("texel (" + std::to_string(u) + ", " + std::to_string(v) +
                             "), direction " + describe(along));
                const Vec3 seen = render::environmentRadiance(map, along);
                const Vec3 expected = texel(u, v);
                EXPECT_NEAR(seen.x, expected.x, 1e-9);
                EXPECT_NEAR(seen.y, expected.y, 1e-9);
                EXPECT_NEAR(seen.z, expected.z, 1e-9);
            }
        }
    }
}

// Between texel centres the lookup is bilinear; round the back (-z) it wraps from the last
// column to the first; above the top row's centres and below the bottom row's it holds them.
TEST_F(EnvironmentRadianceTest, BetweenCentresItBlends) {
    const auto between = [](const Vec3& a, const Vec3& b) {
        return Vec3{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
    };
    struct Case {
        std::string name;
        Vec3 direction;
        Vec3 expected;
    };
    const double rowOne = pi * 1.5 / height;
    const std::vector<Case> cases{
        {"along +z, between columns 3 and 4 of row 1",
         Vec3{0.0, std::cos(rowOne), std::sin(rowOne)}, between(texel(3, 1), texel(4, 1))},
        {"along -z, between the last column and the first",
         Vec3{0.0, std::cos(rowOne), -std::sin(rowOne)}, between(texel(7, 1), texel(0, 1))},
        {"on the horizon, between rows 1 and 2", texelCentre(5, 1, width, height), texel(5, 1)},
        {"on the horizon along -x, between rows and columns", Vec3{-1.0, 0.0, 0.0},
         between(between(texel(1, 1), texel(2, 1)), between(texel(1, 2), texel(2, 2)))},
        {"straight up, the top row held", Vec3{0.0, 1.0, 0.0}, between(texel(3, 0), texel(4, 0))},
        {"straight down, the bottom row held", Vec3{0.0, -1.0, 0.0},
         between(texel(3, 3), texel(4, 3))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + ", direction " + describe(c.direction));
        const Vec3 seen = render::environmentRadiance(map, c.direction);
        EXPECT_NEAR(seen.x, c.expected.x, 1e-9);
        EXPECT_NEAR(seen.y, c.expected.y, 1e-9);
        EXPECT_NEAR(seen.z, c.expected.z, 1e-9);
    }
}

// No light is found where there is none to find: spoiled texels, an empty map, and
// directions without a length or with one that is not finite all give black.
TEST_F(EnvironmentRadianceTest, NothingToSeeIsBlack) {
    const EnvironmentMap spoiledMap = makeMap(2, 1, [](int u, int) {
        return u == 0 ? Rgb{notANumber, 1.0f, 1.0f} : Rgb{1.0f, -infinity, 1.0f};
    });
    const double dnan = std::numeric_limits<double>::quiet_NaN();
    const double dinf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        const EnvironmentMap* map;
        Vec3 direction;
    };
    const EnvironmentMap empty{};
    const std::vector<Case> cases{
        {"spoiled texels", &spoiledMap, Vec3{0.0, 0.0, 1.0}},
        {"spoiled texels, round the back", &spoiledMap, Vec3{0.0, 0.0, -1.0}},
        {"an empty map", &empty, Vec3{0.0, 1.0, 0.0}},
        {"a zero direction", &map, Vec3{0.0, 0.0, 0.0}},
        {"a not-a-number direction", &map, Vec3{dnan, 1.0, 0.0}},
        {"an infinite direction", &map, Vec3{0.0, dinf, 0.0}},
        {"a direction of -infinity and not-a-number", &map, Vec3{-dinf, dnan, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + ", direction " + describe(c.direction));
        const Vec3 seen = render::environmentRadiance(*c.map, c.direction);
        EXPECT_EQ(seen.x, 0.0);
        EXPECT_EQ(seen.y, 0.0);
        EXPECT_EQ(seen.z, 0.0);
    }
}
