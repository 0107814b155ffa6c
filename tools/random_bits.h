// Random bits that are the same on every platform, for the tools: the splitmix64 mixing
// function, and doubles made from its bits by integer arithmetic alone.
#pragma once

#include <cstdint>

namespace tools {

// Steps x by the golden-ratio increment and mixes the result: splitmix64's output for the
// state x, and a well-spread hash of x.
inline std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15u;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    return x ^ (x >> 31);
}

// Uniform in [0, 1) from the top 53 bits.
inline double unitFromBits(std::uint64_t bits) {
    return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

} // namespace tools
