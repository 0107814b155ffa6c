// Vec3 operations used by evaluation. Every product, quotient, sum and difference is rounded
// to double on its own, in the order written; nothing allocates.
#pragma once

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/vec3.h"

// Square root, correctly rounded as IEEE arithmetic requires of every square root. With SSE2
// it is the bare instruction: the library call's only extra, setting errno for a negative
// argument, is of no use here, and the result (not a number) is the same.
inline double squareRoot(double v) {
#if defined(__SSE2__)
    const __m128d x = _mm_set_sd(v);
    return _mm_cvtsd_f64(_mm_sqrt_sd(x, x));
#else
    return std::sqrt(v);
#endif
}

// x·x + y·y + z·z, summed in that order: the square of the length vecNormalize scales by.
inline double vecLengthSquared(const Vec3& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// Scales v in place to unit length. A zero vector, and one whose length is not a number,
// are left unchanged.
inline void vecNormalize(Vec3& v) {
    const double length = squareRoot(vecLengthSquared(v));
    if (length > 0.0) {
        const double k = 1.0 / length;
        v.x = v.x * k;
        v.y = v.y * k;
        v.z = v.z * k;
    }
}

// Replaces a with a × b, forming all three components from the old a before storing any.
inline void vecCross(Vec3& a, const Vec3& b) {
    const double x = a.y * b.z - a.z * b.y;
    const double y = a.z * b.x - a.x * b.z;
    const double z = a.x * b.y - a.y * b.x;
    a.x = x;
    a.y = y;
    a.z = z;
}

// Dot product, summed z first.
inline double vecDot(const Vec3& a, const Vec3& b) {
    return a.z * b.z + a.y * b.y + a.x * b.x;
}
