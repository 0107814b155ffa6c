// An environment map of radiance, turned into distant lights for the look-dev renderer and the
// explorer. Depends on the C++ standard library and host/vec3.h alone, and uses no library
// function whose last bit may differ between C libraries, so that every platform (the
// WebAssembly build included) gets the same lights, maps and background to the bit.
//
// Directions are in the world frame: y up, right-handed. The map is equirectangular:
//  - row v (0 at the top) covers the polar angle theta in [pi*v/H, pi*(v+1)/H], measured from
//    straight up (+y), so row 0 touches the zenith and the last row the nadir;
//  - column u covers the azimuth phi in [2*pi*u/W - pi, 2*pi*(u+1)/W - pi], measured from +z
//    towards +x, so the map's centre looks along +z (the way the preview's camera looks, so
//    that a background behind the subject shows the map's middle), a quarter of the way in
//    along -x, three quarters along +x (to the right in the preview's picture), and both edges
//    along -z;
//  - a texel stands for the direction of its centre, (sin theta sin phi, cos theta,
//    sin theta cos phi), and for the exact solid angle of its patch of the sphere,
//    (2*pi/W) * (cos theta0 - cos theta1).
// A texel counts as no light when any of its channels is negative, infinite or not a number.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "host/vec3.h"

namespace render {

// An equirectangular map of linear RGB radiance, laid out as above.
struct EnvironmentMap {
    int width = 0;
    int height = 0;
    // width * height * 3 values: red, green, blue per texel, rows top to bottom, each row left
    // to right. A map whose size disagrees with width and height, or with a side below 1, is
    // empty.
    std::vector<float> rgb;
};

// One distant light standing for a region of the map.
struct EnvironmentLight {
    // Unit; the way the light travels, from the sky towards the scene (so the region lies
    // along -direction).
    Vec3 direction;
    // The region's radiance integrated over its solid angle: the sum over its texels of
    // radiance times the texel's solid angle, in double.
    Vec3 colour;
};

// The map as at most `count` distant lights, chosen by importance, deterministically: the lit
// texels' bounding rectangle is split, always the region with the most energy (luminance
// times solid angle) first, across its longer side where the two parts' energies come nearest
// to equal, until there are `count` regions or none can be split further (at most one light
// per lit texel). Each light points from its region's energy-weighted mean direction, or from
// its brightest texel where that mean has next to no length; the colours add up to the map's
// integral over the sphere to rounding. Brightest first. Empty when `count` is below 1, or
// the map is empty or has no light.
std::vector<EnvironmentLight> environmentLights(const EnvironmentMap& map, int count);

// The map's radiance seen along `direction` (towards the sky; need not be unit): bilinear
// between the four nearest texel centres, wrapping round in azimuth and held at the top and
// bottom rows' centres. Texels of no light count as black. Black for an empty map, or a
// direction of zero length or one that is not finite.
Vec3 environmentRadiance(const EnvironmentMap& map, const Vec3& direction);

// A built-in map computed in code, 256 x 128 texels, the same bits on every platform:
// "studio" (soft-box panels round a subject at the origin seen along +z over a dim backdrop
// and floor), "sky" (a blue sky over a dim ground, with a sun high over the left shoulder of a
// viewer looking along +z), "sunset" (a warm sun low ahead of that viewer, an orange horizon, a
// dim blue sky above). std::nullopt for any other name.
std::optional<EnvironmentMap> builtInEnvironment(std::string_view name);

// The names builtInEnvironment knows, in a fixed order.
std::vector<std::string_view> builtInEnvironmentNames();

} // namespace render
