// The steps of one light, in the model's order and under its names, each written once for one
// light (double) and for two side by side (LanePair). The scheduling (sample_evaluation.cpp)
// decides when each step is taken and whether a power function need be called at all; it
// restates none of them. Each guard is written as `x >= bound ? x : bound` or the like, so that
// a value that is not a number fails the comparison and takes the guarded branch, as the model
// asks.
#pragma once

#include <cmath>

#include "host/vec3.h"
#include "shading/lanes.h"
#include "shading/vector.h"

// The view axis V: the direction the host's camera looks along, from the eye to the surface.
inline constexpr Vec3 kViewAxis{0.0, 0.0, 1.0};

// What every light of one sample shares.
struct SampleTerms {
    Vec3 n;                // the normal as the host gave it
    Vec3 unitNormal;       // N̂
    Vec3 T;                // tangent
    double d;              // layer depth
    double a;              // Lambert share
    double b;              // lobe weight
    double oneMinusA;      // 1 − a
    double oneMinusB;      // 1 − b
    double h;              // attenuation base (1 − a) × b
    double lnH;            // ln h
    double unitNormalDotN; // N̂·n
    double tDotV;          // T·V
    double y;              // exponent of the sharpened masking, 0.0625 / ρ
};

// Cosine to the light: cL = −L·n, taken with n, at least 0.0001 (not a number included).
template <typename V>
[[gnu::always_inline]] inline V cosineToLight(const SampleTerms& terms, const Vec3Of<V>& L) {
    const V cL = -dotWith(L, terms.n);
    return cL >= 0.0001 ? cL : V{} + 0.0001;
}

// Layer slant: g = N̂·n × (√(1 − cL·cL) / cL) × d; not a number where 1 − cL·cL < 0.
template <typename V> [[gnu::always_inline]] inline V layerSlant(const SampleTerms& terms, V cL) {
    return (terms.unitNormalDotN * (squareRoot(1.0 - cL * cL) / cL)) * terms.d;
}

// Attenuation base: h = (1 − a) × b. The same for every light, so formed once per sample
// (SampleTerms::h).
inline double attenuationBase(double oneMinusA, double b) {
    return oneMinusA * b;
}

// Layer power: h^g, by the library's power function, one light at a time.
inline double layerPower(const SampleTerms& terms, double g) {
    return std::pow(terms.h, g);
}

// Layer factor: F = ((h^g − 1) / g) × ln h, 0 where below 0 or not a number (so for g = 0).
template <typename V>
[[gnu::always_inline]] inline V layerFactor(const SampleTerms& terms, V g, V hg) {
    const V F = ((hg - 1.0) / g) * terms.lnH;
    return F >= 0.0 ? F : V{};
}

// Sheen lobe argument: m = −L·T.
template <typename V>
[[gnu::always_inline]] inline V sheenArgument(const SampleTerms& terms, const Vec3Of<V>& L) {
    return -dotWith(L, terms.T);
}

// Sheen lobe: W = (base, less m × b where m is not above 0) × F, base = (m + 1) × (1 − b) × 0.5.
template <typename V>
[[gnu::always_inline]] inline V sheenLobe(const SampleTerms& terms, V m, V F) {
    const V base = ((m + 1.0) * terms.oneMinusB) * 0.5;
    return (m > 0.0 ? base : base - m * terms.b) * F;
}

// Half vector: H = −(L + V), normalised; left alone where its length is 0 or not a number.
template <typename V> [[gnu::always_inline]] inline Vec3Of<V> halfVector(const Vec3Of<V>& L) {
    Vec3Of<V> H{-(L.x + kViewAxis.x), -(L.y + kViewAxis.y), -(L.z + kViewAxis.z)};
    const V length = squareRoot(H.x * H.x + H.y * H.y + H.z * H.z);
    const Condition<V> scaled = length > 0.0;
    const V k = 1.0 / length;
    H.x = scaled ? H.x * k : H.x;
    H.y = scaled ? H.y * k : H.y;
    H.z = scaled ? H.z * k : H.z;
    return H;
}

// Masking term: G = s, or r where s > r, with q = 2 T·H / V·H, r = T·L × q, s = T·V × q;
// then 1 above 1, and 0 below 0 or not a number.
template <typename V>
[[gnu::always_inline]] inline V maskingTerm(const SampleTerms& terms, const Vec3Of<V>& L,
                                            const Vec3Of<V>& H) {
    const V q = (2.0 * dotWith(H, terms.T)) / dotWith(H, kViewAxis);
    const V r = dotWith(L, terms.T) * q;
    const V s = terms.tDotV * q;
    V G = s > r ? r : s;
    G = G > 1.0 ? V{} + 1.0 : G;
    return G >= 0.0 ? G : V{};
}

// Sharpened masking: Gs = G^(0.0625 / ρ), by the library's power function, one light at a time.
inline double sharpenedMasking(const SampleTerms& terms, double G) {
    return std::pow(G, terms.y);
}

// Specular sum: += (Gs × E) × F, channel by channel.
inline void addSpecular(Vec3& specularSum, double Gs, const Vec3& E, double F) {
    specularSum.x = specularSum.x + (Gs * E.x) * F;
    specularSum.y = specularSum.y + (Gs * E.y) * F;
    specularSum.z = specularSum.z + (Gs * E.z) * F;
}

// Lambert term: λ = −L·N̂, 0 below 0 or not a number.
template <typename V>
[[gnu::always_inline]] inline V lambertTerm(const SampleTerms& terms, const Vec3Of<V>& L) {
    const V lambda = -dotWith(L, terms.unitNormal);
    return lambda >= 0.0 ? lambda : V{};
}

// Diffuse weight: D = (1 − a) × W + λ × a.
template <typename V>
[[gnu::always_inline]] inline V diffuseWeight(const SampleTerms& terms, V W, V lambda) {
    return terms.oneMinusA * W + lambda * terms.a;
}

// Diffuse sum: += D × E, channel by channel.
inline void addDiffuse(Vec3& diffuseSum, double D, const Vec3& E) {
    diffuseSum.x = diffuseSum.x + D * E.x;
    diffuseSum.y = diffuseSum.y + D * E.y;
    diffuseSum.z = diffuseSum.z + D * E.z;
}
