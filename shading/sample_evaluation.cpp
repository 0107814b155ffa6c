#include "shading/sample_evaluation.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shading/creation_parameters.h"
#include "shading/vector.h"

// Every value below is formed by the same operations, on the same operands and in the same
// order as the steps of the shading model, so the result is the same to the bit. What
// differs is when each value is formed, and that no library call is made whose result is
// already known or cannot change the value it enters. Values that are the same for every
// light are formed once per sample. A single light goes straight through in single values;
// more lights are taken in batches, so that the arithmetic of two lights is done at once on
// two-element vectors and the power functions of several lights are independent calls in a
// row, instead of each waiting on the chain of arithmetic before it. The host still sees its
// callbacks in the order first, illuminate, next, illuminate, next ..., and the sums still
// add the lights in that order.

namespace {

// The layer-depth store below must be one plain aligned move on every target (32-bit x86
// included, where it is an SSE move), never a call into a lock-based atomic library.
static_assert(std::atomic_ref<double>::is_always_lock_free);
static_assert(alignof(ShaderInstance) >= std::atomic_ref<double>::required_alignment);

// The axis the host's camera looks along, from the eye towards the surface.
constexpr Vec3 kViewAxis{0.0, 0.0, 1.0};

// Lights gathered from the host before their arithmetic is done.
constexpr int kBatch = 16; // even: the lights are worked on in pairs

// ln h, taken from the one formed at load when h is the creation base, bit for bit.
double logarithmOf(double h) {
    return std::bit_cast<std::uint64_t>(h) == std::bit_cast<std::uint64_t>(kCreationLogarithm.base)
               ? kCreationLogarithm.logarithm
               : std::log(h);
}

// Layer depth from the luminosity level: d = (1 - luminous) * 100, at least 0.05.
double layerDepthOf(double luminous) {
    const double d = (1.0 - luminous) * 100.0;
    return d >= 0.05 ? d : 0.05;
}

// The unit normal N̂. A normal whose squared length rounds to 1, or to the double just above
// 1, is its own unit normal: the square root of either is exactly 1, and so is its reciprocal,
// and scaling by 1 changes no bit. Hosts mostly hand over normals of unit length, and for about
// two thirds of them the sum rounds to one of the two, which takes a square root and a division
// off the chain that every light waits on.
Vec3 unitNormalOf(const Vec3& n) {
    constexpr double kJustAboveOne = 0x1.0000000000001p0; // 1 + 2^-52
    const double lengthSquared = vecLengthSquared(n);
    Vec3 unitNormal = n;
    if (!(lengthSquared >= 1.0 && lengthSquared <= kJustAboveOne)) {
        vecNormalize(unitNormal);
    }
    return unitNormal;
}

// The sample point lifted along the unit normal, where every light is queried.
Vec3 liftedPoint(const Vec3& unitNormal, double d, const Vec3& position) {
    return Vec3{(unitNormal.x * d) * 0.001 + position.x, (unitNormal.y * d) * 0.001 + position.y,
                (unitNormal.z * d) * 0.001 + position.z};
}

// Unit vector in the surface plane opposite to the in-plane part of the view axis; zero when
// the normal is parallel to the view axis or zero.
[[gnu::always_inline]] inline Vec3 tangentOf(const Vec3& unitNormal) {
    Vec3 t = kViewAxis;
    vecCross(t, unitNormal);
    vecCross(t, unitNormal);
    vecNormalize(t);
    return t;
}

// Final channel: specular and diffuse contributions, capped at 1 with no lower bound.
double resultChannel(double specularSum, double ks, double c, double diffuseSum, double kd) {
    const double out = specularSum * ks + (c * diffuseSum) * kd;
    return out > 1.0 ? 1.0 : out;
}

// Writes one field of the host's record with a store of its own. Left to itself, the compiler
// joins neighbouring fields into one 16-byte store, and the host's record is only 8-byte
// aligned, so such a store can straddle a page, which costs more than a sample with no lights.
// The fence emits no instruction; it only keeps the compiler from moving memory accesses across
// it, so no two fields' stores can be joined.
void storeField(double& field, double value) {
    field = value;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// What every light of one sample shares.
struct SampleTerms {
    Vec3 n;                // the normal as the host gave it
    Vec3 unitNormal;       // N̂
    Vec3 t;                // T
    double d;              // layer depth
    double a;              // Lambert share
    double b;              // lobe weight
    double oneMinusA;      // 1 - a
    double oneMinusB;      // 1 - b
    double h;              // attenuation base (1 - a) * b
    double lnH;            // ln h
    double unitNormalDotN; // N̂ · n
    double tDotV;          // T · V
    double maskExponent;   // 0.0625 / ρ
};

// Tangent, attenuation base and its logarithm, and the other values every light shares.
[[gnu::always_inline]] inline SampleTerms sampleTermsOf(const Vec3& n, const Vec3& unitNormal,
                                                        double d, double a, double b,
                                                        double roughness) {
    SampleTerms s;
    s.n = n;
    s.unitNormal = unitNormal;
    s.t = tangentOf(unitNormal);
    s.d = d;
    s.a = a;
    s.b = b;
    s.oneMinusA = 1.0 - a;
    s.oneMinusB = 1.0 - b;
    s.h = s.oneMinusA * b;
    s.lnH = logarithmOf(s.h);
    s.unitNormalDotN = vecDot(unitNormal, n);
    s.tDotV = vecDot(s.t, kViewAxis);
    s.maskExponent = 0.0625 / roughness;
    return s;
}

// A vector the host reads or writes through a pointer it is handed. Each one starts on a
// 16-byte boundary, so that a 16-byte access to its first two fields, by the host or by
// evaluation, never straddles a page: these vectors live on the stack, and at some stack
// positions an 8-byte aligned one has its first two fields on either side of a page boundary.
struct alignas(16) HostVec3 : Vec3 {};

// The host's answers for a run of lights, in the order it gave them. A run of odd length
// longer than one is padded with a light of zero direction and colour, whose results are never
// used.
struct LightBatch {
    int count = 0;
    HostVec3 l[kBatch];
    HostVec3 e[kBatch];
};

// Queries the lights from `light` on, in the host's order, until the batch is full or the
// lights run out, and gives the light to go on from (null once they have run out).
ItemId gatherLights(LightBatch& batch, ItemId light, const Vec3& p,
                    ShadingIlluminateFunc* illuminate, const ItemInfoService& items) {
    batch.count = 0;
    do {
        // Light query at the lifted point. Both outputs start at zero, so a host that writes
        // nothing leaves a light that adds nothing rather than stale contents.
        Vec3& l = batch.l[batch.count];
        Vec3& e = batch.e[batch.count];
        l = Vec3{0.0, 0.0, 0.0};
        e = Vec3{0.0, 0.0, 0.0};
        illuminate(light, &p, &l, &e);
        ++batch.count;
        light = items.next(light);
    } while (light != nullptr && batch.count < kBatch);
    return light;
}

// Two lights side by side: element 0 belongs to one light, element 1 to the next. Every
// operation acts on each element on its own and is rounded exactly as the scalar one is. The
// steps below are written once, for a single light (double) and for two (Lanes).
using Lanes = double __attribute__((vector_size(16)));
using LaneMask = std::int64_t __attribute__((vector_size(16)));

// What a comparison gives: bool for one light, a mask of all-ones or zero elements for two.
template <typename V> using MaskOf = decltype(V{} < V{});

using ::squareRoot;

Lanes squareRoot(Lanes v) {
#if defined(__SSE2__)
    return Lanes(_mm_sqrt_pd(__m128d(v)));
#else
    return Lanes{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

bool isPositiveZero(double v) {
    return std::bit_cast<std::uint64_t>(v) == 0;
}

LaneMask isPositiveZero(Lanes v) {
    return std::bit_cast<LaneMask>(v) == 0;
}

// A direction or colour of each light.
template <typename V> struct Vec3Of { V x, y, z; };

Lanes lanesOf(const double* first, const double* second) {
#if defined(__SSE2__)
    return Lanes(_mm_loadh_pd(_mm_load_sd(first), second));
#else
    return Lanes{*first, *second};
#endif
}

Vec3Of<Lanes> pairOf(const HostVec3* v, int k) {
    return Vec3Of<Lanes>{lanesOf(&v[k].x, &v[k + 1].x), lanesOf(&v[k].y, &v[k + 1].y),
                         lanesOf(&v[k].z, &v[k + 1].z)};
}

// vecDot of each light's vector with one all share, summed z first.
template <typename V> V dotWith(const Vec3Of<V>& a, const Vec3& b) {
    return a.z * b.z + a.y * b.y + a.x * b.x;
}

// A light's geometry: everything up to the power functions.
template <typename V> struct LightGeometry {
    V slant;                // g
    V masking;              // G
    V sheen;                // m
    V lambert;              // λ
    MaskOf<V> layered;      // whether F needs h^g: g neither 0 nor not a number
    MaskOf<V> vanishing;    // whether h^g − 1 is −1 without pow
    MaskOf<V> fixedMasking; // whether Gs = G without pow
};

template <typename V>
[[gnu::always_inline]] inline LightGeometry<V> geometryOf(const SampleTerms& s,
                                                          const Vec3Of<V>& l) {
    LightGeometry<V> out;

    // Cosine to the light cL = −L·n, taken with n, at least 0.0001.
    V cL = -dotWith(l, s.n);
    cL = cL >= 0.0001 ? cL : V{} + 0.0001;

    // Layer slant g = (N̂·n × (√(1 − cL²) / cL)) × d. A negative radicand gives a g that is
    // not a number, and then, as for g = 0, F = 0 whatever h^g is.
    out.slant = (s.unitNormalDotN * (squareRoot(1.0 - cL * cL) / cL)) * s.d;
    out.layered = (out.slant < 0.0) | (out.slant > 0.0);

    // h^g enters F only as h^g − 1, which is exactly −1 for any h^g from +0 up to 2^-54. When
    // g × ln h < kLayerPowerNegligibleBelow = −40, the true h^g is below e^-40 (about 2^-57.7),
    // more than ten times below that bound, so the power function's result is not needed: any
    // value within a factor of ten of the true one (every power function is far closer) leaves
    // the same F.
    out.vanishing = out.slant * s.lnH < kLayerPowerNegligibleBelow;

    // Sheen lobe argument m = −L·T.
    out.sheen = -dotWith(l, s.t);

    // Half vector H = −(L + V), normalised; left alone when its length is 0 or not a number.
    Vec3Of<V> hv{-(l.x + kViewAxis.x), -(l.y + kViewAxis.y), -(l.z + kViewAxis.z)};
    const V length = squareRoot(hv.x * hv.x + hv.y * hv.y + hv.z * hv.z);
    const MaskOf<V> scaled = length > 0.0;
    const V inverse = 1.0 / length;
    hv.x = scaled ? hv.x * inverse : hv.x;
    hv.y = scaled ? hv.y * inverse : hv.y;
    hv.z = scaled ? hv.z * inverse : hv.z;

    // Masking term G = min(s, r) with q = 2 T·H / V·H, r = T·L × q, s = T·V × q; then 1
    // above 1, and 0 below 0 or not a number.
    const V q = (2.0 * dotWith(hv, s.t)) / dotWith(hv, kViewAxis);
    const V r = dotWith(l, s.t) * q;
    const V sv = s.tDotV * q;
    V gMask = sv > r ? r : sv;
    gMask = gMask > 1.0 ? V{} + 1.0 : gMask;
    out.masking = gMask >= 0.0 ? gMask : V{};

    // Lambert cosine λ = −L·N̂, at least 0.
    const V lambda = -dotWith(l, s.unitNormal);
    out.lambert = lambda >= 0.0 ? lambda : V{};

    // Gs = G^(0.0625 / ρ). For G = +0 with a positive exponent, and for G = 1 with any
    // exponent, not-a-number included, the power function's result is G itself.
    out.fixedMasking =
        (isPositiveZero(out.masking) & (s.maskExponent > 0.0)) | (out.masking == 1.0);
    return out;
}

// A light's layer factor F and diffuse weight D, from its geometry and h^g.
template <typename V> struct LightWeights {
    V f;
    V diffuseWeight;
};

template <typename V>
[[gnu::always_inline]] inline LightWeights<V> weightsOf(const SampleTerms& s, V g, V m, V lambda,
                                                        MaskOf<V> layered, V hg) {
    // Layer factor F = ((h^g − 1) / g) × ln h, at least 0; 0 when g is 0 or not a number.
    V f = ((hg - 1.0) / g) * s.lnH;
    f = ((f >= 0.0) & layered) ? f : V{};

    // Sheen lobe W: the far-side lobe, plus m × b on the near side, times F.
    const V base = ((m + 1.0) * s.oneMinusB) * 0.5;
    const V w = (m > 0.0 ? base : base - m * s.b) * f;

    // Diffuse weight D = (1 − a) × W + λ × a.
    return LightWeights<V>{f, s.oneMinusA * w + lambda * s.a};
}

// Sums, in light order: specular += (Gs × E) × F, diffuse += D × E.
void addLight(const Vec3& e, double gSharp, double f, double diffuseWeight, Vec3& specularSum,
              Vec3& diffuseSum) {
    specularSum.x = specularSum.x + (gSharp * e.x) * f;
    specularSum.y = specularSum.y + (gSharp * e.y) * f;
    specularSum.z = specularSum.z + (gSharp * e.z) * f;
    diffuseSum.x = diffuseSum.x + diffuseWeight * e.x;
    diffuseSum.y = diffuseSum.y + diffuseWeight * e.y;
    diffuseSum.z = diffuseSum.z + diffuseWeight * e.z;
}

// What each light of a batch carries from its geometry to its sums. Values are kept in the
// width they are written in (pairs from the geometry, single values from pow), so that
// each read is served straight from the write before it.
struct LightTerms {
    Lanes slant[kBatch / 2];           // g
    Lanes masking[kBatch / 2];         // G
    Lanes sheen[kBatch / 2];           // m
    Lanes lambert[kBatch / 2];         // λ
    LaneMask layered[kBatch / 2];      // whether F needs h^g
    LaneMask vanishing[kBatch / 2];    // whether h^g − 1 is −1 without pow
    LaneMask fixedMasking[kBatch / 2]; // whether Gs = G without pow
    double layerPow[kBatch + 1];       // h^g; 1 where F is 0 without it, 0 where it vanishes
    double sharpened[kBatch];          // Gs
};

// A batch of one light, in single values.
[[gnu::always_inline]] inline void shadeOneLight(const SampleTerms& s, const LightBatch& batch,
                                                 Vec3& specularSum, Vec3& diffuseSum) {
    const Vec3& l = batch.l[0];
    const LightGeometry<double> geo = geometryOf(s, Vec3Of<double>{l.x, l.y, l.z});
    const double hg = !geo.layered ? 1.0 : geo.vanishing ? 0.0 : std::pow(s.h, geo.slant);
    const double gSharp = geo.fixedMasking ? geo.masking : std::pow(geo.masking, s.maskExponent);
    const LightWeights<double> weights =
        weightsOf(s, geo.slant, geo.sheen, geo.lambert, geo.layered, hg);
    addLight(batch.e[0], gSharp, weights.f, weights.diffuseWeight, specularSum, diffuseSum);
}

// Lights one batch and adds it to the sums, light after light.
void shadeBatch(const SampleTerms& s, LightBatch& batch, Vec3& specularSum, Vec3& diffuseSum) {
    if (batch.count == 1) {
        shadeOneLight(s, batch, specularSum, diffuseSum);
        return;
    }
    if (batch.count % 2 != 0) {
        batch.l[batch.count] = HostVec3{};
        batch.e[batch.count] = HostVec3{};
    }
    const int pairs = (batch.count + 1) / 2;

    // Geometry of every light, two at a time, each quantity kept in an array of its own.
    LightTerms terms;
    for (int pair = 0; pair < pairs; ++pair) {
        const LightGeometry<Lanes> geo = geometryOf(s, pairOf(batch.l, 2 * pair));
        terms.slant[pair] = geo.slant;
        terms.masking[pair] = geo.masking;
        terms.sheen[pair] = geo.sheen;
        terms.lambert[pair] = geo.lambert;
        terms.layered[pair] = geo.layered;
        terms.vanishing[pair] = geo.vanishing;
        terms.fixedMasking[pair] = geo.fixedMasking;
    }

    // The power functions of the whole batch: independent calls in a row, free to overlap.
    // The powers that are needed are listed first, without a branch for the processor to
    // guess at each light.
    int layers[kBatch];
    int layerCount = 0;
    int masked[kBatch];
    int maskedCount = 0;
    for (int k = 0; k < batch.count; ++k) {
        const bool layered = terms.layered[k / 2][k % 2] != 0;
        const bool vanishing = terms.vanishing[k / 2][k % 2] != 0;
        terms.layerPow[k] = layered ? 0.0 : 1.0;
        layers[layerCount] = k;
        layerCount += layered && !vanishing ? 1 : 0;
        terms.sharpened[k] = terms.masking[k / 2][k % 2];
        masked[maskedCount] = k;
        maskedCount += terms.fixedMasking[k / 2][k % 2] != 0 ? 0 : 1;
    }
    for (int i = 0; i < layerCount; ++i) {
        const int k = layers[i];
        terms.layerPow[k] = std::pow(s.h, terms.slant[k / 2][k % 2]);
    }
    for (int i = 0; i < maskedCount; ++i) {
        const int k = masked[i];
        terms.sharpened[k] = std::pow(terms.sharpened[k], s.maskExponent);
    }
    terms.layerPow[batch.count] = 1.0;

    for (int pair = 0; pair < pairs; ++pair) {
        const int k = 2 * pair;
        const LightWeights<Lanes> weights =
            weightsOf(s, terms.slant[pair], terms.sheen[pair], terms.lambert[pair],
                      terms.layered[pair], lanesOf(&terms.layerPow[k], &terms.layerPow[k + 1]));
        const int lanes = k + 1 < batch.count ? 2 : 1;
        for (int lane = 0; lane < lanes; ++lane) {
            addLight(batch.e[k + lane], terms.sharpened[k + lane], weights.f[lane],
                     weights.diffuseWeight[lane], specularSum, diffuseSum);
        }
    }
}

} // namespace

void shadeSample(ShaderInstance& instance, ShadingSample& sample, const ItemInfoService* items) {
    const Vec3 n = sample.normal;
    const double a = instance.lambertShare;
    const double b = instance.lobeWeight;

    // Layer depth, stored in the instance; evaluation goes on with its own copy, so a host
    // sharing one instance between threads still gets each sample's own depth.
    const double d = layerDepthOf(sample.luminous);
    std::atomic_ref<double>(instance.layerDepth).store(d, std::memory_order_relaxed);

    Vec3 specularSum{0.0, 0.0, 0.0};
    Vec3 diffuseSum{0.0, 0.0, 0.0};

    // Unit normal and lifted point, which are all the light queries need. They are formed
    // before the host is asked for its first light, so that their square root and division
    // are under way while it answers.
    const Vec3 unitNormal = unitNormalOf(n);
    const HostVec3 p{liftedPoint(unitNormal, d, sample.position)};

    ItemId light = items != nullptr ? items->first(ITEM_TYPE_LIGHT, nullptr) : nullptr;
    if (light != nullptr) {
        // Light walk, a batch at a time. What every light shares is formed once the first
        // lights are in hand, so that their queries need not wait for it.
        LightBatch batch;
        light = gatherLights(batch, light, p, sample.illuminate, *items);
        if (light == nullptr && batch.count == 1) {
            // A scene of one light. With no later query to keep them across, the shared
            // values are formed straight into registers, not into memory.
            const SampleTerms s = sampleTermsOf(n, unitNormal, d, a, b, sample.roughness);
            shadeOneLight(s, batch, specularSum, diffuseSum);
        } else {
            const SampleTerms s = sampleTermsOf(n, unitNormal, d, a, b, sample.roughness);
            shadeBatch(s, batch, specularSum, diffuseSum);
            while (light != nullptr) {
                light = gatherLights(batch, light, p, sample.illuminate, *items);
                shadeBatch(s, batch, specularSum, diffuseSum);
            }
        }
    }

    // Result colour, then levels that make the host show it unchanged.
    const double ks = sample.specular;
    const double kd = sample.diffuse;
    const Vec3 c = sample.color;
    const Vec3 result{resultChannel(specularSum.x, ks, c.x, diffuseSum.x, kd),
                      resultChannel(specularSum.y, ks, c.y, diffuseSum.y, kd),
                      resultChannel(specularSum.z, ks, c.z, diffuseSum.z, kd)};
    storeField(sample.color.x, result.x);
    storeField(sample.color.y, result.y);
    storeField(sample.color.z, result.z);
    storeField(sample.diffuse, 0.0);
    storeField(sample.luminous, 1.0);
    storeField(sample.specular, 0.0);
}
