// The sample's own steps: those before the light walk, what every light of the sample shares,
// and the result colour after it.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "host/vec3.h"
#include "shading/creation_parameters.h"
#include "shading/light_steps.h"
#include "shading/vector.h"

// ln h, taken from the one formed at load when h is the creation base, bit for bit.
inline double logarithmOf(double h) {
    return std::bit_cast<std::uint64_t>(h) == std::bit_cast<std::uint64_t>(kCreationLogarithm.base)
               ? kCreationLogarithm.logarithm
               : std::log(h);
}

// Layer depth: d = (1 − luminous) × 100, at least 0.05 (not a number included).
inline double layerDepthOf(double luminous) {
    const double d = (1.0 - luminous) * 100.0;
    return d >= 0.05 ? d : 0.05;
}

// Unit normal: N̂ = n, normalised. A normal whose squared length rounds to 1, or to the double
// just above 1, is its own unit normal: the square root of either is exactly 1, and so is its
// reciprocal, and scaling by 1 changes no bit. Hosts mostly hand over such normals, and for them
// a square root and a division come off the chain that every light waits on.
inline Vec3 unitNormalOf(const Vec3& n) {
    constexpr double kJustAboveOne = 0x1.0000000000001p0; // 1 + 2^-52
    const double lengthSquared = vecLengthSquared(n);
    Vec3 unitNormal = n;
    if (!(lengthSquared >= 1.0 && lengthSquared <= kJustAboveOne)) {
        vecNormalize(unitNormal);
    }
    return unitNormal;
}

// Lifted point: P = (N̂ × d) × 0.001 + position, where every light is queried.
inline Vec3 liftedPoint(const Vec3& unitNormal, double d, const Vec3& position) {
    return Vec3{(unitNormal.x * d) * 0.001 + position.x, (unitNormal.y * d) * 0.001 + position.y,
                (unitNormal.z * d) * 0.001 + position.z};
}

// Tangent: T = (V × N̂) × N̂, normalised; the unit vector in the surface plane opposite to the
// in-plane part of V, zero where N̂ is parallel to V or zero.
[[gnu::always_inline]] inline Vec3 tangentOf(const Vec3& unitNormal) {
    Vec3 T = kViewAxis;
    vecCross(T, unitNormal);
    vecCross(T, unitNormal);
    vecNormalize(T);
    return T;
}

[[gnu::always_inline]] inline SampleTerms sampleTermsOf(const Vec3& n, const Vec3& unitNormal,
                                                        double d, double a, double b,
                                                        double roughness) {
    SampleTerms terms;
    terms.n = n;
    terms.unitNormal = unitNormal;
    terms.T = tangentOf(unitNormal);
    terms.d = d;
    terms.a = a;
    terms.b = b;
    terms.oneMinusA = 1.0 - a;
    terms.oneMinusB = 1.0 - b;
    terms.h = attenuationBase(terms.oneMinusA, b);
    terms.lnH = logarithmOf(terms.h);
    terms.unitNormalDotN = vecDot(unitNormal, n);
    terms.tDotV = vecDot(terms.T, kViewAxis);
    terms.y = 0.0625 / roughness;
    return terms;
}

// Result channel: specular sum × ks + (c × diffuse sum) × kd, at most 1, with no lower bound.
// A channel that is not a number is handed back as it is, payload and sign included: the cap's
// comparison fails for it, and on x86 the cap is one minsd, which answers its second operand,
// the channel itself. On WebAssembly the compiler makes the cap an f64.min, which answers a
// not-a-number of its own, so there an explicit test comes first; on x86 it would only cost.
inline double resultChannel(double specularSum, double ks, double c, double diffuseSum, double kd) {
    const double out = specularSum * ks + (c * diffuseSum) * kd;
#if defined(__wasm__)
    if (out != out) {
        return out;
    }
#endif
    return out > 1.0 ? 1.0 : out;
}
