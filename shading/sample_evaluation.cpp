#include "shading/sample_evaluation.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

#include "shading/vector.h"

// Every value below is formed by the same operations, on the same operands and in the same
// order as the steps of the shading model, so the result is the same to the bit. What
// differs is only when each value is formed: values that are the same for every light are
// formed once per sample, and the lights are taken in batches, so that the power functions
// of several lights are independent calls in a row that the processor can overlap, instead
// of each waiting on the chain of arithmetic before it. The host still sees its callbacks in
// the order first, illuminate, next, illuminate, next ..., and the sums still add the lights
// in that order.

namespace {

// The layer-depth store below must be one plain aligned move on every target (32-bit x86
// included, where it is an SSE move), never a call into a lock-based atomic library.
static_assert(std::atomic_ref<double>::is_always_lock_free);
static_assert(alignof(ShaderInstance) >= std::atomic_ref<double>::required_alignment);

// The axis the host's camera looks along, from the eye towards the surface.
constexpr Vec3 kViewAxis{0.0, 0.0, 1.0};

// Lights gathered from the host before their arithmetic is done.
constexpr int kBatch = 8;

// Layer depth from the luminosity level: d = (1 - luminous) * 100, at least 0.05.
double layerDepthOf(double luminous) {
    const double d = (1.0 - luminous) * 100.0;
    return d >= 0.05 ? d : 0.05;
}

// The sample point lifted along the unit normal, where every light is queried.
Vec3 liftedPoint(const Vec3& unitNormal, double d, const Vec3& position) {
    return Vec3{(unitNormal.x * d) * 0.001 + position.x, (unitNormal.y * d) * 0.001 + position.y,
                (unitNormal.z * d) * 0.001 + position.z};
}

// Unit vector in the surface plane opposite to the in-plane part of the view axis; zero when
// the normal is parallel to the view axis or zero.
Vec3 tangentOf(const Vec3& unitNormal) {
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

// The host's answers for a run of lights, in the order it gave them.
struct LightBatch {
    int count = 0;
    Vec3 l[kBatch];
    Vec3 e[kBatch];
};

// pow(G, y) for the clamped masking term G in [0, 1]. The two values that occur most have
// results fixed exactly by the rules of the power function: pow(+0, y) = +0 for y > 0, and
// pow(1, y) = 1 for every y, not-a-number included. Any other G, -0 among them, goes to pow.
double sharpenedMasking(double g, double y) {
    if (std::bit_cast<std::uint64_t>(g) == 0 && y > 0.0) {
        return 0.0;
    }
    if (g == 1.0) {
        return 1.0;
    }
    return std::pow(g, y);
}

// Lights one batch and adds it to the sums, light after light.
void shadeBatch(const SampleTerms& s, const LightBatch& batch, Vec3& specularSum,
                Vec3& diffuseSum) {
    double slant[kBatch];    // g
    bool layered[kBatch];    // whether F needs h^g: g neither 0 nor not a number
    double masking[kBatch];  // G
    double sheen[kBatch];    // m
    double lambert[kBatch];  // λ
    double layerPow[kBatch]; // h^g
    double sharpened[kBatch];

    // Geometry of each light: everything up to the power functions.
    for (int k = 0; k < batch.count; ++k) {
        const Vec3& l = batch.l[k];

        // Cosine to the light, taken with n, at least 0.0001.
        double cL = -vecDot(l, s.n);
        cL = cL >= 0.0001 ? cL : 0.0001;

        // Layer slant g = (N̂·n × (√(1 − cL²) / cL)) × d. A negative radicand gives a g that is
        // not a number, and so F = 0 without h^g.
        const double radicand = 1.0 - cL * cL;
        if (radicand >= 0.0) {
            const double g = (s.unitNormalDotN * (std::sqrt(radicand) / cL)) * s.d;
            slant[k] = g;
            layered[k] = g < 0.0 || g > 0.0;
        } else {
            slant[k] = 0.0;
            layered[k] = false;
        }

        // Sheen lobe argument m = −L·T.
        sheen[k] = -vecDot(l, s.t);

        // Half vector H = −(L + V), normalised.
        Vec3 halfVec{-(l.x + kViewAxis.x), -(l.y + kViewAxis.y), -(l.z + kViewAxis.z)};
        vecNormalize(halfVec);

        // Masking term G = min(s, r) against the tangent, clamped to [0, 1].
        const double q = (2.0 * vecDot(s.t, halfVec)) / vecDot(kViewAxis, halfVec);
        const double r = vecDot(s.t, l) * q;
        const double sv = s.tDotV * q;
        double gMask = sv > r ? r : sv;
        if (gMask > 1.0) {
            gMask = 1.0;
        } else if (!(gMask >= 0.0)) {
            gMask = 0.0;
        }
        masking[k] = gMask;

        // Lambert cosine λ = −L·N̂, at least 0.
        const double lambda = -vecDot(l, s.unitNormal);
        lambert[k] = lambda >= 0.0 ? lambda : 0.0;
    }

    // Power functions of the whole batch: independent calls, free to overlap.
    for (int k = 0; k < batch.count; ++k) {
        layerPow[k] = layered[k] ? std::pow(s.h, slant[k]) : 1.0;
        sharpened[k] = sharpenedMasking(masking[k], s.maskExponent);
    }

    // Sums, in light order.
    for (int k = 0; k < batch.count; ++k) {
        const Vec3& e = batch.e[k];

        // Layer factor F = ((h^g − 1) / g) × ln h, at least 0; 0 when g is 0 or not a number.
        double f = 0.0;
        if (layered[k]) {
            f = ((layerPow[k] - 1.0) / slant[k]) * s.lnH;
            f = f >= 0.0 ? f : 0.0;
        }

        // Sheen lobe W: the far-side lobe, plus m × b on the near side, times F.
        const double m = sheen[k];
        const double base = ((m + 1.0) * s.oneMinusB) * 0.5;
        const double w = (m > 0.0 ? base : base - m * s.b) * f;

        // Specular sum += (Gs × E) × F.
        const double gSharp = sharpened[k];
        specularSum.x = specularSum.x + (gSharp * e.x) * f;
        specularSum.y = specularSum.y + (gSharp * e.y) * f;
        specularSum.z = specularSum.z + (gSharp * e.z) * f;

        // Diffuse weight D = (1 − a) × W + λ × a; diffuse sum += D × E.
        const double diffuseWeight = s.oneMinusA * w + lambert[k] * s.a;
        diffuseSum.x = diffuseSum.x + diffuseWeight * e.x;
        diffuseSum.y = diffuseSum.y + diffuseWeight * e.y;
        diffuseSum.z = diffuseSum.z + diffuseWeight * e.z;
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

    ItemId light = items != nullptr ? items->first(ITEM_TYPE_LIGHT, nullptr) : nullptr;
    if (light != nullptr) {
        // Unit normal, lifted point and tangent; then what every light shares.
        SampleTerms s;
        s.n = n;
        s.unitNormal = s.n;
        vecNormalize(s.unitNormal);
        Vec3 p = liftedPoint(s.unitNormal, d, sample.position);
        s.t = tangentOf(s.unitNormal);
        s.d = d;
        s.a = a;
        s.b = b;
        s.oneMinusA = 1.0 - s.a;
        s.oneMinusB = 1.0 - s.b;
        s.h = s.oneMinusA * s.b;
        s.lnH = std::log(s.h);
        s.unitNormalDotN = vecDot(s.unitNormal, s.n);
        s.tDotV = vecDot(s.t, kViewAxis);
        s.maskExponent = 0.0625 / sample.roughness;

        // Light walk, a batch at a time.
        while (light != nullptr) {
            LightBatch batch;
            do {
                // Light query at the lifted point. Both outputs start at zero, so a host that
                // writes nothing leaves a light that adds nothing rather than stale contents.
                Vec3& l = batch.l[batch.count];
                Vec3& e = batch.e[batch.count];
                l = Vec3{0.0, 0.0, 0.0};
                e = Vec3{0.0, 0.0, 0.0};
                sample.illuminate(light, &p, &l, &e);
                ++batch.count;
                light = items->next(light);
            } while (light != nullptr && batch.count < kBatch);
            shadeBatch(s, batch, specularSum, diffuseSum);
        }
    }

    // Result colour, then levels that make the host show it unchanged.
    const double ks = sample.specular;
    const double kd = sample.diffuse;
    const Vec3 c = sample.color;
    sample.color = Vec3{resultChannel(specularSum.x, ks, c.x, diffuseSum.x, kd),
                        resultChannel(specularSum.y, ks, c.y, diffuseSum.y, kd),
                        resultChannel(specularSum.z, ks, c.z, diffuseSum.z, kd)};
    sample.diffuse = 0.0;
    sample.luminous = 1.0;
    sample.specular = 0.0;
}
