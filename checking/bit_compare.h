// Comparing doubles and vectors bit for bit, for the tests, the fuzzer and the benchmarks.
// Free of any test framework, so that every program that checks results can share it.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "host/vec3.h"

namespace testsupport {

// Equal bits, nothing else: two not-a-number values must match in sign and payload too.
inline bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

inline bool sameBits(const Vec3& a, const Vec3& b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z);
}

// Equal bits, except that any two not-a-number values are taken as equal: which sign and
// payload a not-a-number result carries depends on the order in which the compiler puts
// the operands of a commutative operation, which the source does not fix.
inline bool sameDouble(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || sameBits(a, b);
}

inline bool sameVec(const Vec3& a, const Vec3& b) {
    return sameDouble(a.x, b.x) && sameDouble(a.y, b.y) && sameDouble(a.z, b.z);
}

// All three components +0, as a vector the host was given to fill starts out.
inline bool isPositiveZero(const Vec3& v) {
    return sameBits(v, Vec3{0.0, 0.0, 0.0});
}

} // namespace testsupport
