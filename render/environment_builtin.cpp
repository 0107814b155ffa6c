// The built-in environments, made from each texel's direction with arithmetic and square roots
// alone, so that every platform computes the same bits.
#include <array>
#include <cmath>
#include <cstddef>

#include "render/environment.h"
#include "render/environment_grid.h"

namespace render {

namespace {

constexpr int builtInWidth = 256;
constexpr int builtInHeight = 128;

Vec3 unit(double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    return Vec3{x / length, y / length, z / length};
}

double dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 mix(const Vec3& a, const Vec3& b, double t) {
    return Vec3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

Vec3 add(const Vec3& a, const Vec3& b, double k) {
    return Vec3{a.x + b.x * k, a.y + b.y * k, a.z + b.z * k};
}

// p raised to 2^squarings by repeated squaring.
double powerOfTwoPower(double p, int squarings) {
    for (int i = 0; i < squarings; ++i) {
        p = p * p;
    }
    return p;
}

// A texel's radiance from its centre's direction and its place in the grid.
using Painter = Vec3 (*)(const Vec3& direction, int u, int v);

EnvironmentMap paint(Painter painter) {
    const EnvironmentGrid grid(builtInWidth, builtInHeight);
    EnvironmentMap map;
    map.width = builtInWidth;
    map.height = builtInHeight;
    map.rgb.resize(static_cast<std::size_t>(builtInWidth) * builtInHeight * 3);
    std::size_t i = 0;
    for (int v = 0; v < builtInHeight; ++v) {
        for (int u = 0; u < builtInWidth; ++u) {
            const Vec3 c = painter(grid.direction(u, v), u, v);
            map.rgb[i++] = static_cast<float>(c.x);
            map.rgb[i++] = static_cast<float>(c.y);
            map.rgb[i++] = static_cast<float>(c.z);
        }
    }
    return map;
}

// A rectangle of texels [u0, u1) x [v0, v1) that glows with one radiance.
struct Panel {
    int u0, u1, v0, v1;
    Vec3 radiance;
};

// Soft boxes round a subject at the origin seen from -z (looking along +z): a warm key front
// left and above, a cool fill front right and lower, a round panel overhead and a narrow rim
// light behind on the right, over a dim backdrop and a darker floor.
Vec3 studio(const Vec3& direction, int u, int v) {
    static constexpr std::array<Panel, 4> panels{{
        {22, 42, 30, 48, {6.0, 5.8, 5.4}},
        {214, 234, 42, 58, {1.8, 1.9, 2.1}},
        {0, 256, 0, 10, {3.0, 3.0, 3.0}},
        {140, 148, 34, 62, {4.0, 4.0, 4.0}},
    }};
    for (const Panel& p : panels) {
        if (u >= p.u0 && u < p.u1 && v >= p.v0 && v < p.v1) {
            return p.radiance;
        }
    }
    // The backdrop darkens a little towards the top; the floor is darker still.
    if (direction.y >= 0.0) {
        return mix(Vec3{0.07, 0.07, 0.07}, Vec3{0.04, 0.04, 0.04}, direction.y);
    }
    return Vec3{0.025, 0.025, 0.025};
}

// The sun's disc (cosine of its radius, about 2.6 degrees) and a glow round it.
Vec3 sunAndGlow(const Vec3& direction, const Vec3& sun, double discCosine, const Vec3& disc,
                const Vec3& glow, int glowSquarings) {
    const double c = dot(direction, sun);
    if (c >= discCosine) {
        return disc;
    }
    if (!(c > 0.0)) {
        return Vec3{0.0, 0.0, 0.0};
    }
    const double k = powerOfTwoPower(c, glowSquarings);
    return Vec3{glow.x * k, glow.y * k, glow.z * k};
}

// Deep blue overhead, paler to the horizon, a sun high over the left shoulder of a viewer
// looking along +z, a dim brown ground.
Vec3 sky(const Vec3& direction, int, int) {
    const Vec3 sun = unit(-0.45, 0.75, -0.5);
    const Vec3 light =
        sunAndGlow(direction, sun, 0.999, Vec3{140.0, 132.0, 118.0}, Vec3{0.8, 0.7, 0.5}, 6);
    if (direction.y < 0.0) {
        // The ground, darker towards the nadir.
        const double k = 0.6 + 0.4 * (1.0 + direction.y);
        return Vec3{0.06 * k, 0.05 * k, 0.04 * k};
    }
    const double h = 1.0 - direction.y;
    const double h2 = h * h;
    const Vec3 base = mix(Vec3{0.10, 0.20, 0.45}, Vec3{0.45, 0.55, 0.70}, h2 * h2);
    return add(base, light, 1.0);
}

// A warm sun just above the horizon ahead of a viewer looking along +z, an orange glow along the
// horizon strongest beneath it, a dim blue sky above and a dark ground.
Vec3 sunset(const Vec3& direction, int, int) {
    const Vec3 sun = unit(0.2, 0.06, 1.0);
    if (direction.y < 0.0) {
        return Vec3{0.03, 0.025, 0.025};
    }
    const Vec3 light =
        sunAndGlow(direction, sun, 0.999, Vec3{150.0, 75.0, 25.0}, Vec3{1.5, 0.6, 0.2}, 5);
    // How far round the horizon towards the sun, 0 facing away and 1 beneath it.
    const double across = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    const double sunAcross = std::sqrt(sun.x * sun.x + sun.z * sun.z);
    double towards = 0.0;
    if (across > 0.0) {
        towards = 0.5 + 0.5 * (direction.x * sun.x + direction.z * sun.z) / (across * sunAcross);
    }
    const double h = 1.0 - direction.y;
    const double band = powerOfTwoPower(h, 3);
    const double glow = band * (0.25 + 0.75 * towards * towards);
    const Vec3 base = add(Vec3{0.03, 0.05, 0.12}, Vec3{0.9, 0.45, 0.18}, glow);
    return add(base, light, 1.0);
}

struct BuiltIn {
    std::string_view name;
    Painter painter;
};

constexpr std::array<BuiltIn, 3> builtIns{{
    {"studio", studio},
    {"sky", sky},
    {"sunset", sunset},
}};

} // namespace

std::optional<EnvironmentMap> builtInEnvironment(std::string_view name) {
    for (const BuiltIn& b : builtIns) {
        if (b.name == name) {
            return paint(b.painter);
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> builtInEnvironmentNames() {
    std::vector<std::string_view> names;
    for (const BuiltIn& b : builtIns) {
        names.push_back(b.name);
    }
    return names;
}

} // namespace render
