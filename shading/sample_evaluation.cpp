#include "shading/sample_evaluation.h"

#include <atomic>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shading/fp_environment.h"
#include "shading/lanes.h"
#include "shading/light_steps.h"
#include "shading/sample_steps.h"

// The scheduling of the steps: when each of the sample's steps (sample_steps.h) and each
// light's steps (light_steps.h) is taken, how the lights are gathered from the host and worked
// on in pairs, and which power function calls are needed. Every value is formed by the same
// operations, on the same operands and in the same order as the model's steps, so the result
// is the same to the bit; what differs is when each value is formed, and that no library call
// is made whose result is already known or cannot change the value it enters.

namespace {

// The layer-depth store below must be one plain aligned move on every target (32-bit x86
// included, where it is an SSE move), never a call into a lock-based atomic library.
static_assert(std::atomic_ref<double>::is_always_lock_free);

// ---------------------------------------------------------------------------------------------
// When a power function need not be called
// ---------------------------------------------------------------------------------------------
//
// The two power functions, h^g for F and G^y for Gs, are called only where their result is
// not known beforehand and can change a bit of the colour. Elsewhere a stand-in takes the
// call's place that gives F and Gs the very bits the call would:
//
// - h^g where g is 0 or not a number: h^±0 is exactly 1, and a g that is not a number makes F
//   not a number, and so 0, whatever h^g is. 1 stands in.
// - h^g where g × ln h < kLayerPowerNegligibleBelow = −40: h^g enters F only as h^g − 1, which
//   is exactly −1 for any h^g from +0 up to 2^-54. There the true h^g is below e^-40 (about
//   2^-57.7), more than ten times below that bound, so any value within a factor of ten of the
//   true one (every power function is far closer) leaves the same F. 0 stands in.
// - G^y where G is +0 and y > 0, and where G is 1 for any y, not a number included: the power
//   function's result is G itself. G stands in.

// The layer power's two tests: g is neither 0 nor not a number (`layered`), and g × ln h is
// below the bound (`vanishing`).
template <typename V> struct LayerPowerRule {
    Condition<V> layered;
    Condition<V> vanishing;
};

template <typename V>
[[gnu::always_inline]] inline LayerPowerRule<V> layerPowerRule(const SampleTerms& terms, V g) {
    LayerPowerRule<V> rule;
    rule.layered = (g < 0.0) | (g > 0.0);
    rule.vanishing = g * terms.lnH < kLayerPowerNegligibleBelow;
    return rule;
}

// Whether h^g must be called.
inline bool layerPowerNeeded(bool layered, bool vanishing) {
    return layered && !vanishing;
}

// What stands in for h^g where it is not needed.
inline double layerPowerStandIn(bool layered) {
    return layered ? 0.0 : 1.0;
}

// Where G itself stands in for G^y.
template <typename V>
[[gnu::always_inline]] inline Condition<V> sharpenedMaskingIsG(const SampleTerms& terms, V G) {
    return (isPositiveZero(G) & (terms.y > 0.0)) | (G == 1.0);
}

// ---------------------------------------------------------------------------------------------
// Scheduling
// ---------------------------------------------------------------------------------------------

// Lights gathered from the host before their steps are taken.
constexpr int kBatch = 16; // even: the lights are worked on in pairs

// A vector the host reads or writes through a pointer it is handed. Each one starts on a
// 16-byte boundary, so that a 16-byte access to its first two fields, by the host or by
// evaluation, never straddles a page: these vectors live on the stack, and at some stack
// positions an 8-byte aligned one has its first two fields on either side of a page boundary.
struct alignas(16) HostVec3 : Vec3 {};

// The host's answers for a run of lights, in the order it gave them: L and E of each. A run of
// odd length longer than one is padded with a light of zero direction and colour, whose results
// are never used.
struct LightBatch {
    int count = 0;
    HostVec3 L[kBatch];
    HostVec3 E[kBatch];
};

// Queries the lights from `light` on, in the host's order, until the batch is full or the
// lights run out, and gives the light to go on from (null once they have run out).
ItemId gatherLights(LightBatch& batch, ItemId light, const Vec3& P,
                    ShadingIlluminateFunc* illuminate, const ItemInfoService& items) {
    batch.count = 0;
    do {
        // Light query at the lifted point. Both outputs start at zero, so a host that writes
        // nothing leaves a light that adds nothing rather than stale contents.
        Vec3& L = batch.L[batch.count];
        Vec3& E = batch.E[batch.count];
        L = Vec3{0.0, 0.0, 0.0};
        E = Vec3{0.0, 0.0, 0.0};
        illuminate(light, &P, &L, &E);
        ++batch.count;
        light = items.next(light);
    } while (light != nullptr && batch.count < kBatch);
    holdModuleFpState();
    return light;
}

// Both schedules below take a light's steps in two runs around its power functions: first
// every step that waits on neither of them, then the power functions, then the steps that use
// their results. The order of independent steps changes no rounding, and this one lets the
// power functions start as early as they can.

// What a light's first run gives: the power functions' arguments g and G, their rules, and m
// and λ.
template <typename V> struct UpToPowers {
    V g;
    LayerPowerRule<V> layerPower;
    V m;
    V G;
    V lambda;
    Condition<V> GsIsG;
};

template <typename V>
[[gnu::always_inline]] inline UpToPowers<V> stepsUpToPowers(const SampleTerms& terms,
                                                            const Vec3Of<V>& L) {
    UpToPowers<V> light;
    const V cL = cosineToLight(terms, L);
    light.g = layerSlant(terms, cL);
    light.layerPower = layerPowerRule(terms, light.g);
    light.m = sheenArgument(terms, L);
    const Vec3Of<V> H = halfVector(L);
    light.G = maskingTerm(terms, L, H);
    light.lambda = lambertTerm(terms, L);
    light.GsIsG = sharpenedMaskingIsG(terms, light.G);
    return light;
}

// What a light's second run gives to the sums, from the first run and h^g: F and D.
template <typename V> struct FromPowers {
    V F;
    V D;
};

template <typename V>
[[gnu::always_inline]] inline FromPowers<V> stepsFromPowers(const SampleTerms& terms, V g, V m,
                                                            V lambda, V hg) {
    FromPowers<V> light;
    light.F = layerFactor(terms, g, hg);
    const V W = sheenLobe(terms, m, light.F);
    light.D = diffuseWeight(terms, W, lambda);
    return light;
}

// One light, in single values, added to the sums.
[[gnu::always_inline]] inline void shadeOneLight(const SampleTerms& terms, const Vec3& L,
                                                 const Vec3& E, Vec3& specularSum,
                                                 Vec3& diffuseSum) {
    const UpToPowers<double> light = stepsUpToPowers(terms, Vec3Of<double>{L.x, L.y, L.z});
    const double hg = layerPowerNeeded(light.layerPower.layered, light.layerPower.vanishing)
                          ? layerPower(terms, light.g)
                          : layerPowerStandIn(light.layerPower.layered);
    const double Gs = light.GsIsG ? light.G : sharpenedMasking(terms, light.G);
    const FromPowers<double> weights = stepsFromPowers(terms, light.g, light.m, light.lambda, hg);
    addSpecular(specularSum, Gs, E, weights.F);
    addDiffuse(diffuseSum, weights.D, E);
}

LanePair lanesOf(const double* first, const double* second) {
#if defined(__SSE2__)
    return LanePair(_mm_loadh_pd(_mm_load_sd(first), second));
#else
    return LanePair{*first, *second};
#endif
}

Vec3Of<LanePair> pairOf(const HostVec3* v, int k) {
    return Vec3Of<LanePair>{lanesOf(&v[k].x, &v[k + 1].x), lanesOf(&v[k].y, &v[k + 1].y),
                            lanesOf(&v[k].z, &v[k + 1].z)};
}

// What each light of a batch carries from its first run to its second. Pairs are written by
// the first run and single values by the power functions, and each is read in the width it was
// written in, so that every read is served straight from the write before it.
struct PendingLights {
    LanePair g[kBatch / 2];
    LanePair G[kBatch / 2];
    LanePair m[kBatch / 2];
    LanePair lambda[kBatch / 2];
    LaneConditions layered[kBatch / 2]; // the layer power's two tests
    LaneConditions vanishing[kBatch / 2];
    LaneConditions GsIsG[kBatch / 2];
    double hg[kBatch + 1]; // h^g or its stand-in; a padding light's is set to 1, never left unset
    double Gs[kBatch];     // G^y or G
};

// A batch of lights: the first run of every light, two at a time; the power functions that are
// needed, one after another; then the second run, adding each light to the sums in the host's
// order.
void shadeBatch(const SampleTerms& terms, LightBatch& batch, Vec3& specularSum, Vec3& diffuseSum) {
    if (batch.count == 1) {
        shadeOneLight(terms, batch.L[0], batch.E[0], specularSum, diffuseSum);
        return;
    }
    if (batch.count % 2 != 0) {
        batch.L[batch.count] = HostVec3{};
        batch.E[batch.count] = HostVec3{};
    }
    const int pairs = (batch.count + 1) / 2;

    PendingLights pending;
    for (int pair = 0; pair < pairs; ++pair) {
        const UpToPowers<LanePair> light = stepsUpToPowers(terms, pairOf(batch.L, 2 * pair));
        pending.g[pair] = light.g;
        pending.G[pair] = light.G;
        pending.m[pair] = light.m;
        pending.lambda[pair] = light.lambda;
        pending.layered[pair] = light.layerPower.layered;
        pending.vanishing[pair] = light.layerPower.vanishing;
        pending.GsIsG[pair] = light.GsIsG;
    }

    // The lights whose power functions are needed are listed first, without a branch for the
    // processor to guess at each light, and the calls then follow one another, free to overlap.
    int layerPowerCalls[kBatch];
    int layerPowerCallCount = 0;
    int sharpeningCalls[kBatch];
    int sharpeningCallCount = 0;
    for (int k = 0; k < batch.count; ++k) {
        const bool layeredLight = pending.layered[k / 2][k % 2] != 0;
        const bool vanishingLight = pending.vanishing[k / 2][k % 2] != 0;
        pending.hg[k] = layerPowerStandIn(layeredLight);
        layerPowerCalls[layerPowerCallCount] = k;
        layerPowerCallCount += layerPowerNeeded(layeredLight, vanishingLight) ? 1 : 0;
        pending.Gs[k] = pending.G[k / 2][k % 2];
        sharpeningCalls[sharpeningCallCount] = k;
        sharpeningCallCount += pending.GsIsG[k / 2][k % 2] != 0 ? 0 : 1;
    }
    for (int i = 0; i < layerPowerCallCount; ++i) {
        const int k = layerPowerCalls[i];
        pending.hg[k] = layerPower(terms, pending.g[k / 2][k % 2]);
    }
    for (int i = 0; i < sharpeningCallCount; ++i) {
        const int k = sharpeningCalls[i];
        pending.Gs[k] = sharpenedMasking(terms, pending.Gs[k]);
    }
    pending.hg[batch.count] = 1.0;

    for (int pair = 0; pair < pairs; ++pair) {
        const int k = 2 * pair;
        const FromPowers<LanePair> weights =
            stepsFromPowers(terms, pending.g[pair], pending.m[pair], pending.lambda[pair],
                            lanesOf(&pending.hg[k], &pending.hg[k + 1]));
        const int lanes = k + 1 < batch.count ? 2 : 1;
        for (int lane = 0; lane < lanes; ++lane) {
            addSpecular(specularSum, pending.Gs[k + lane], batch.E[k + lane], weights.F[lane]);
            addDiffuse(diffuseSum, weights.D[lane], batch.E[k + lane]);
        }
    }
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

} // namespace

void shadeSample(ShadingParameters parameters, double& layerDepth, ShadingSample& sample,
                 const ItemInfoService* items) {
    const Vec3 n = sample.normal;
    const double a = parameters.lambertShare;
    const double b = parameters.lobeWeight;

    // Layer depth, stored in the instance; evaluation goes on with its own copy, so a host
    // sharing one instance between threads still gets each sample's own depth.
    const double d = layerDepthOf(sample.luminous);
    std::atomic_ref<double>(layerDepth).store(d, std::memory_order_relaxed);

    Vec3 specularSum{0.0, 0.0, 0.0};
    Vec3 diffuseSum{0.0, 0.0, 0.0};

    // Unit normal and lifted point, which are all the light queries need. They are formed
    // before the host is asked for its first light, so that their square root and division
    // are under way while it answers.
    const Vec3 unitNormal = unitNormalOf(n);
    const HostVec3 P{liftedPoint(unitNormal, d, sample.position)};

    ItemId light = items != nullptr ? items->first(ITEM_TYPE_LIGHT, nullptr) : nullptr;
    if (light == nullptr && items != nullptr) {
        holdModuleFpState();
    } else if (light != nullptr) {
        // Light walk, a batch at a time. What every light shares is formed once the first
        // lights are in hand, so that their queries need not wait for it.
        LightBatch batch;
        light = gatherLights(batch, light, P, sample.illuminate, *items);
        if (light == nullptr && batch.count == 1) {
            // A scene of one light. With no later query to keep them across, the shared
            // values are formed straight into registers, not into memory.
            const SampleTerms terms = sampleTermsOf(n, unitNormal, d, a, b, sample.roughness);
            shadeOneLight(terms, batch.L[0], batch.E[0], specularSum, diffuseSum);
        } else {
            const SampleTerms terms = sampleTermsOf(n, unitNormal, d, a, b, sample.roughness);
            shadeBatch(terms, batch, specularSum, diffuseSum);
            while (light != nullptr) {
                light = gatherLights(batch, light, P, sample.illuminate, *items);
                shadeBatch(terms, batch, specularSum, diffuseSum);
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
