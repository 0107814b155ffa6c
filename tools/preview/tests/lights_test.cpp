// The stand-in host's lights as the preview sets them up: what the item service walks and
// what illuminate reports for distant and point lights with a colour and an intensity.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "checking/bit_compare.h"
#include "hostsim/scene.h"

namespace {

// std::to_string prints six decimals, so two vectors that differ only in their last bits look
// identical in a failure message.
std::string text(const Vec3& v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) +
           ")";
}

using testsupport::sameBits;

TEST(StandInLights, IlluminateReportsDirectionAndColourTimesIntensity) {
    using Kind = hostsim::Light::Kind;
    const struct {
        const char* what;
        hostsim::Light light;
        Vec3 at;
        // Points the way the light travels. In the point case the light at (0, 3, -4) is 5 units
        // from the origin, giving (0, -3, 4) / 5 = (0, -0.6, 0.8); its colour is still 1 x 0.5,
        // with no loss over that distance.
        Vec3 direction;
        Vec3 colour;
    } cases[] = {
        {"distant, default intensity: the colour exactly as given",
         {Kind::Distant, {0.6, -0.8, 0.0}, {}, {0.1, 0.7, 0.3}},
         {5, 5, 5},
         {0.6, -0.8, 0.0},
         {0.1, 0.7, 0.3}},
        {"distant, intensity 2",
         {Kind::Distant, {0.0, 0.0, 1.0}, {}, {0.5, 0.25, 1.0}, 2.0},
         {0, 0, 0},
         {0.0, 0.0, 1.0},
         {1.0, 0.5, 2.0}},
        {"point: unit direction from the light to the point",
         {Kind::Point, {}, {0.0, 3.0, -4.0}, {1.0, 1.0, 1.0}, 0.5},
         {0, 0, 0},
         {0.0, -0.6, 0.8},
         {0.5, 0.5, 0.5}},
        {"intensity 0 puts the light out",
         {Kind::Point, {}, {1.0, 0.0, 0.0}, {0.3, 0.3, 0.3}, 0.0},
         {0, 0, 0},
         {-1.0, 0.0, 0.0},
         {0.0, 0.0, 0.0}},
    };
    for (const auto& c : cases) {
        hostsim::Scene scene;
        scene.lights = {c.light};
        // Declared after `scene`, so it is destroyed first in each pass. The service calls below
        // are given no scene of their own.
        const hostsim::ActiveScene active(scene);
        const ItemInfoService& items = hostsim::itemInfoService();
        ItemId light = items.first(ITEM_TYPE_LIGHT, nullptr);
        // Ends the whole test on null, before `light` reaches illuminate.
        ASSERT_NE(light, nullptr) << c.what;
        Vec3 direction{};
        Vec3 colour{};
        hostsim::illuminate(light, &c.at, &direction, &colour);
        // Normalising can round the last bits, hence a tolerance here. The colours are compared
        // exactly, since scaling these values by 1, 2, 0.5 or 0 does not round.
        EXPECT_NEAR(direction.x, c.direction.x, 1e-15) << c.what << ": " << text(direction);
        EXPECT_NEAR(direction.y, c.direction.y, 1e-15) << c.what << ": " << text(direction);
        EXPECT_NEAR(direction.z, c.direction.z, 1e-15) << c.what << ": " << text(direction);
        EXPECT_TRUE(sameBits(colour, c.colour))
            << c.what << ": " << text(colour) << ", expected " << text(c.colour);
        // The scene holds one light, so the walk must end after it.
        EXPECT_EQ(items.next(light), nullptr) << c.what;
    }
}

} // namespace
