// The shading model's steps, transcribed literally and untuned, in the model's names, order and
// guards: the statement every check compares the module with. It shares no code with shading/.
//
// `Libm` supplies the four library calls per light, so that the bench can record them.
#pragma once

#include <atomic>
#include <cmath>

#include "host/item_info.h"
#include "host/shading_sample.h"
#include "host/vec3.h"
#include "module/shader_instance.h"

namespace reference {

// The vector operations, as the model defines vecDot, vecNormalize and vecCross.

// a.z·b.z + a.y·b.y + a.x·b.x, summed in that order.
inline double dot(const Vec3& a, const Vec3& b) {
    return a.z * b.z + a.y * b.y + a.x * b.x;
}

// Scales v to unit length by the reciprocal of its length; leaves a zero vector, and one whose
// length is not a number, unchanged.
inline void normalize(Vec3& v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > 0.0) {
        const double k = 1.0 / length;
        v.x = v.x * k;
        v.y = v.y * k;
        v.z = v.z * k;
    }
}

// Replaces a with a × b, every component formed from the old a.
inline void cross(Vec3& a, const Vec3& b) {
    const Vec3 old = a;
    a.x = old.y * b.z - old.z * b.y;
    a.y = old.z * b.x - old.x * b.z;
    a.z = old.x * b.y - old.y * b.x;
}

// Step 1, the layer depth: d = (1 − luminous) × 100, and 0.05 when below 0.05 or not a number.
inline double layerDepth(double luminous) {
    double d = (1.0 - luminous) * 100.0;
    if (d < 0.05 || std::isnan(d)) {
        d = 0.05;
    }
    return d;
}

// Step 3, the lifted point: P = (N̂ × d) × 0.001 + position, for the unit normal N̂.
inline Vec3 lift(const Vec3& unitNormal, double d, const Vec3& position) {
    return Vec3{(unitNormal.x * d) * 0.001 + position.x, (unitNormal.y * d) * 0.001 + position.y,
                (unitNormal.z * d) * 0.001 + position.z};
}

// Steps 1 to 3 for a sample's normal, position and luminosity: where its lights are queried.
inline Vec3 liftedPoint(const Vec3& normal, const Vec3& position, double luminous) {
    Vec3 unitNormal = normal;
    normalize(unitNormal);
    return lift(unitNormal, layerDepth(luminous), position);
}

struct StandardLibm {
    double slantRoot(double x) { return std::sqrt(x); }
    double layerPower(double x, double y) { return std::pow(x, y); }
    double layerLog(double x) { return std::log(x); }
    double maskPower(double x, double y) { return std::pow(x, y); }
};

// Shades `sample` for `instance`, walking the lights through `items` (null: no lights), and
// writes back the colour and levels and the instance's layer depth, as evaluation does.
template <typename Libm>
void shade(ShaderInstance& instance, ShadingSample& sample, const ItemInfoService* items,
           Libm& libm) {
    const Vec3 n = sample.normal;
    const double a = instance.lambertShare;
    const double b = instance.lobeWeight;

    // 1. Layer depth. Stored without tearing, since a host may share one instance between
    //    threads; the steps go on with the value stored.
    const double d = layerDepth(sample.luminous);
    std::atomic_ref<double>(instance.layerDepth).store(d, std::memory_order_relaxed);

    // 2. Unit normal.
    Vec3 unitNormal = n;
    normalize(unitNormal);

    // 3. Lifted point, where every light is queried.
    Vec3 P = lift(unitNormal, d, sample.position);

    // 4. View axis and tangent.
    const Vec3 V{0.0, 0.0, 1.0};
    Vec3 T = V;
    cross(T, unitNormal);
    cross(T, unitNormal);
    normalize(T);

    // 5. Both sums.
    Vec3 specularSum{0.0, 0.0, 0.0};
    Vec3 diffuseSum{0.0, 0.0, 0.0};

    // 6. The light walk.
    ItemId light = items != nullptr ? items->first(ITEM_TYPE_LIGHT, nullptr) : nullptr;
    while (light != nullptr) {
        // 6.1 The light's direction and colour at P.
        Vec3 L{0.0, 0.0, 0.0};
        Vec3 E{0.0, 0.0, 0.0};
        sample.illuminate(light, &P, &L, &E);

        // 6.2 Cosine to the light, against n as given.
        double cL = -dot(L, n);
        if (cL < 0.0001 || std::isnan(cL)) {
            cL = 0.0001;
        }

        // 6.3 Layer slant.
        const double g = (dot(unitNormal, n) * (libm.slantRoot(1.0 - cL * cL) / cL)) * d;

        // 6.4 Attenuation base.
        const double h = (1.0 - a) * b;

        // 6.5 Layer factor.
        double F = ((libm.layerPower(h, g) - 1.0) / g) * libm.layerLog(h);
        if (F < 0.0 || std::isnan(F)) {
            F = 0.0;
        }

        // 6.6 Sheen lobe.
        const double m = -dot(L, T);
        const double base = ((m + 1.0) * (1.0 - b)) * 0.5;
        double W = 0.0;
        if (m > 0.0) {
            W = base;
        } else {
            W = base - m * b;
        }
        W = W * F;

        // 6.7 Half vector.
        Vec3 H{-(L.x + V.x), -(L.y + V.y), -(L.z + V.z)};
        normalize(H);

        // 6.8 Masking term.
        const double q = (2.0 * dot(T, H)) / dot(V, H);
        const double r = dot(T, L) * q;
        const double s = dot(T, V) * q;
        double G = s;
        if (s > r) {
            G = r;
        }
        if (G > 1.0) {
            G = 1.0;
        } else if (G < 0.0 || std::isnan(G)) {
            G = 0.0;
        }

        // 6.9 Sharpened masking.
        const double Gs = libm.maskPower(G, 0.0625 / sample.roughness);

        // 6.10 Specular sum.
        specularSum.x = specularSum.x + (Gs * E.x) * F;
        specularSum.y = specularSum.y + (Gs * E.y) * F;
        specularSum.z = specularSum.z + (Gs * E.z) * F;

        // 6.11 Lambert term.
        double lambda = -dot(L, unitNormal);
        if (lambda < 0.0 || std::isnan(lambda)) {
            lambda = 0.0;
        }

        // 6.12 Diffuse weight.
        const double D = (1.0 - a) * W + lambda * a;

        // 6.13 Diffuse sum.
        diffuseSum.x = diffuseSum.x + D * E.x;
        diffuseSum.y = diffuseSum.y + D * E.y;
        diffuseSum.z = diffuseSum.z + D * E.z;

        // 6.14 The next light.
        light = items->next(light);
    }

    // 7. Result, capped at 1 from above only.
    const double ks = sample.specular;
    const double kd = sample.diffuse;
    const Vec3 c = sample.color;
    double out[3] = {specularSum.x * ks + (c.x * diffuseSum.x) * kd,
                     specularSum.y * ks + (c.y * diffuseSum.y) * kd,
                     specularSum.z * ks + (c.z * diffuseSum.z) * kd};
    for (double& o : out) {
        if (o > 1.0) {
            o = 1.0;
        }
    }

    // 8. Write back.
    sample.color = Vec3{out[0], out[1], out[2]};
    sample.diffuse = 0.0;
    sample.luminous = 1.0;
    sample.specular = 0.0;
}

} // namespace reference
