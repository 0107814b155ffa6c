// Fingerprints of the built-in maps, of their 64 lights and of the background seen along a
// spread of directions: the same bits on every platform, the WebAssembly build included. A
// change to a map's look or to the conversion changes them on purpose.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

#include "render/environment.h"

namespace render_test {

struct Fingerprint {
    std::string_view name;
    std::uint64_t map;        // the texels' float bits
    std::uint64_t lights;     // the 64 lights' doubles
    std::uint64_t background; // environmentRadiance along 2000 directions
};

inline constexpr std::array<Fingerprint, 3> expectedFingerprints{{
    {"studio", 0x870a3a77f6ca8ce5u, 0x7cd9db93aed2e01cu, 0x32731717d717751du},
    {"sky", 0xe624a7dcb2d8d4beu, 0xe6e162202dd14a48u, 0xa13de0ce9778e941u},
    {"sunset", 0x0ec4244ae7e5bd36u, 0x15bcae91c1df49b7u, 0x191c74cf8dc8a8acu},
}};

// FNV-1a over the bytes of `word`'s low `bytes` bytes, lowest first.
inline std::uint64_t fnvMix(std::uint64_t hash, std::uint64_t word, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        hash ^= (word >> (8 * i)) & 0xffu;
        hash *= 0x100000001b3u;
    }
    return hash;
}

inline Fingerprint fingerprintOf(std::string_view name, const render::EnvironmentMap& map) {
    constexpr std::uint64_t start = 0xcbf29ce484222325u;
    Fingerprint f{name, start, start, start};
    for (float x : map.rgb) {
        f.map = fnvMix(f.map, std::bit_cast<std::uint32_t>(x), 4);
    }
    for (const render::EnvironmentLight& light : render::environmentLights(map, 64)) {
        for (double x : {light.direction.x, light.direction.y, light.direction.z, light.colour.x,
                         light.colour.y, light.colour.z}) {
            f.lights = fnvMix(f.lights, std::bit_cast<std::uint64_t>(x), 8);
        }
    }
    // Directions of many lengths sweeping through every octant, both poles' neighbourhoods and
    // the seam behind.
    for (int i = 0; i < 2000; ++i) {
        const double t = i * 0.0031 - 3.1;
        const Vec3 seen = render::environmentRadiance(map, Vec3{t, 0.3 - t * 0.2, 1.0 - t});
        for (double x : {seen.x, seen.y, seen.z}) {
            f.background = fnvMix(f.background, std::bit_cast<std::uint64_t>(x), 8);
        }
    }
    return f;
}

} // namespace render_test
