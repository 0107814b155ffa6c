#include "shading/sample_evaluation.h"

#include <atomic>
#include <cmath>

#include "shading/vector.h"

namespace {

// The axis the host's camera looks along, from the eye towards the surface.
constexpr Vec3 kViewAxis{0.0, 0.0, 1.0};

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

// Cosine to the light, taken with the normal as the host gave it, at least 0.0001.
double cosineToLight(const Vec3& l, const Vec3& n) {
    const double cL = -vecDot(l, n);
    return cL >= 0.0001 ? cL : 0.0001;
}

// Layer slant: N̂·n times sqrt(1 - cL^2) / cL, times d.
double layerSlant(double cL, double unitNormalDotN, double d) {
    return (unitNormalDotN * (std::sqrt(1.0 - cL * cL) / cL)) * d;
}

// Layer factor F = ((h^g - 1) / g) * ln h, held at 0 from below and for not-a-number.
double layerFactor(double h, double g) {
    const double f = ((std::pow(h, g) - 1.0) / g) * std::log(h);
    return f >= 0.0 ? f : 0.0;
}

// Sheen lobe weight before the layer factor: the far-side lobe, plus m * b on the near side.
double sheenLobe(double m, double b) {
    const double base = ((m + 1.0) * (1.0 - b)) * 0.5;
    return m > 0.0 ? base : base - m * b;
}

// Half vector -(L + V), normalised; stays zero when L = -V.
Vec3 halfVector(const Vec3& l) {
    Vec3 h{-(l.x + kViewAxis.x), -(l.y + kViewAxis.y), -(l.z + kViewAxis.z)};
    vecNormalize(h);
    return h;
}

// Masking term taken against the tangent, clamped to [0, 1]; not-a-number becomes 0.
double maskingTerm(const Vec3& t, const Vec3& h, const Vec3& l) {
    const double q = (2.0 * vecDot(t, h)) / vecDot(kViewAxis, h);
    const double r = vecDot(t, l) * q;
    const double s = vecDot(t, kViewAxis) * q;
    const double g = s > r ? r : s;
    if (g > 1.0) {
        return 1.0;
    }
    return g >= 0.0 ? g : 0.0;
}

// Lambert cosine with the unit normal, held at 0 from below and for not-a-number.
double lambertTerm(const Vec3& l, const Vec3& unitNormal) {
    const double lambda = -vecDot(l, unitNormal);
    return lambda >= 0.0 ? lambda : 0.0;
}

// Final channel: specular and diffuse contributions, capped at 1 with no lower bound.
double resultChannel(double specularSum, double ks, double c, double diffuseSum, double kd) {
    const double out = specularSum * ks + (c * diffuseSum) * kd;
    return out > 1.0 ? 1.0 : out;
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

    Vec3 unitNormal = n;
    vecNormalize(unitNormal);
    Vec3 p = liftedPoint(unitNormal, d, sample.position);
    const Vec3 t = tangentOf(unitNormal);

    Vec3 specularSum{0.0, 0.0, 0.0};
    Vec3 diffuseSum{0.0, 0.0, 0.0};

    ItemId light = items != nullptr ? items->first(ITEM_TYPE_LIGHT, nullptr) : nullptr;
    while (light != nullptr) {
        // Light query at the lifted point. Both outputs start at zero, so a host that writes
        // nothing leaves a light that adds nothing rather than stale stack contents.
        Vec3 l{0.0, 0.0, 0.0};
        Vec3 e{0.0, 0.0, 0.0};
        sample.illuminate(light, &p, &l, &e);

        const double cL = cosineToLight(l, n);
        const double g = layerSlant(cL, vecDot(unitNormal, n), d);
        const double h = (1.0 - a) * b;
        const double f = layerFactor(h, g);

        const double m = -vecDot(l, t);
        const double w = sheenLobe(m, b) * f;

        const Vec3 halfVec = halfVector(l);
        const double gMask = maskingTerm(t, halfVec, l);
        const double gSharp = std::pow(gMask, 0.0625 / sample.roughness);

        specularSum.x = specularSum.x + (gSharp * e.x) * f;
        specularSum.y = specularSum.y + (gSharp * e.y) * f;
        specularSum.z = specularSum.z + (gSharp * e.z) * f;

        const double lambda = lambertTerm(l, unitNormal);
        const double diffuseWeight = (1.0 - a) * w + lambda * a;

        diffuseSum.x = diffuseSum.x + diffuseWeight * e.x;
        diffuseSum.y = diffuseSum.y + diffuseWeight * e.y;
        diffuseSum.z = diffuseSum.z + diffuseWeight * e.z;

        light = items->next(light);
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
