// Small maps made in the tests, and the map's integral computed apart from the conversion.
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

#include "render/environment.h"

namespace render_test {

struct Rgb {
    float r, g, b;
};

inline render::EnvironmentMap makeMap(int width, int height,
                                      const std::function<Rgb(int u, int v)>& texel) {
    render::EnvironmentMap map;
    map.width = width;
    map.height = height;
    for (int v = 0; v < height; ++v) {
        for (int u = 0; u < width; ++u) {
            const Rgb c = texel(u, v);
            map.rgb.insert(map.rgb.end(), {c.r, c.g, c.b});
        }
    }
    return map;
}

inline render::EnvironmentMap constantMap(int width, int height, Rgb c) {
    return makeMap(width, height, [c](int, int) { return c; });
}

// The integral of the map's radiance over the sphere: each valid texel's radiance times its
// solid angle (2 pi / W)(cos theta0 - cos theta1), from the library's cosine in long double.
struct Integral {
    long double r = 0, g = 0, b = 0;
};

inline Integral mapIntegral(const render::EnvironmentMap& map) {
    const long double pi = 3.14159265358979323846264338327950288L;
    Integral sum;
    for (int v = 0; v < map.height; ++v) {
        const long double omega =
            2.0L * pi / map.width *
            (std::cos(pi * v / map.height) - std::cos(pi * (v + 1) / map.height));
        for (int u = 0; u < map.width; ++u) {
            const std::size_t i =
                (static_cast<std::size_t>(v) * static_cast<std::size_t>(map.width) +
                 static_cast<std::size_t>(u)) *
                3;
            const float r = map.rgb[i], g = map.rgb[i + 1], b = map.rgb[i + 2];
            if (!(r >= 0.0f && g >= 0.0f && b >= 0.0f) || std::isinf(r) || std::isinf(g) ||
                std::isinf(b)) {
                continue;
            }
            sum.r += static_cast<long double>(r) * omega;
            sum.g += static_cast<long double>(g) * omega;
            sum.b += static_cast<long double>(b) * omega;
        }
    }
    return sum;
}

} // namespace render_test
