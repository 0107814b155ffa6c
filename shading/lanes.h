// One light or two side by side: the same step, written once, acts on a double for one light
// and on a pair of doubles for two, each element rounded exactly as the scalar operation.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/vec3.h"
#include "shading/vector.h"

// Two lights side by side: element 0 belongs to one light, element 1 to the next. Every
// operation acts on each element on its own and is rounded exactly as the scalar one is.
using LanePair = double __attribute__((vector_size(16)));
using LaneConditions = std::int64_t __attribute__((vector_size(16)));

// What a comparison gives: bool for one light, all-ones or zero elements for two.
template <typename V> using Condition = decltype(V{} < V{});

// A direction or colour of one light, or of two side by side.
template <typename V> struct Vec3Of { V x, y, z; };

inline LanePair squareRoot(LanePair v) {
#if defined(__SSE2__)
    return LanePair(_mm_sqrt_pd(__m128d(v)));
#else
    return LanePair{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

inline bool isPositiveZero(double v) {
    return std::bit_cast<std::uint64_t>(v) == 0;
}

inline LaneConditions isPositiveZero(LanePair v) {
    return std::bit_cast<LaneConditions>(v) == 0;
}

// vecDot of each light's vector with one that all share, summed z first.
template <typename V> inline V dotWith(const Vec3Of<V>& a, const Vec3& b) {
    return a.z * b.z + a.y * b.y + a.x * b.x;
}
