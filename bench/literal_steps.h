// The shading steps transcribed literally, one light after another, for the benchmarks: the
// baseline module is built from them, and an instrumented copy records the arguments of
// every power function, logarithm and square root that the steps make.
//
// `Libm` supplies the four calls the steps make per light. The plain one forwards to the
// standard library; the recording one also writes the arguments down.
#pragma once

#include <atomic>

#include "host/item_info.h"
#include "host/shader_instance.h"
#include "host/shading_sample.h"
#include "shading/vector.h"

namespace literal {

// Shades one record in place: it sets the layer depth and a shifted shading point, sums specular
// and diffuse light over the scene's lights, then writes the final colour. A null `items` means no
// lights. The record can't be shaded twice, because its inputs are overwritten at the end.
template <typename Libm>
void shade(ShaderInstance& instance, ShadingSample& sample, const ItemInfoService* items,
           Libm& libm) {
    const Vec3 v{0.0, 0.0, 1.0};
    const Vec3 n = sample.normal;
    const double a = instance.lambertShare;
    const double b = instance.lobeWeight;

    // Luminous 0 gives a depth of 100, 0.7 gives 30, and 1 or more falls to the minimum 0.05. The
    // negated test also sends NaN there.
    double d = (1.0 - sample.luminous) * 100.0;
    if (!(d >= 0.05)) {
        d = 0.05;
    }
    // Threads may share an instance, so the store is atomic to avoid a data race. The rest of the
    // function uses the local d, which another thread can't change.
    std::atomic_ref<double>(instance.layerDepth).store(d, std::memory_order_relaxed);

    Vec3 unitNormal = n;
    vecNormalize(unitNormal);
    Vec3 p{(unitNormal.x * d) * 0.001 + sample.position.x,
           (unitNormal.y * d) * 0.001 + sample.position.y,
           (unitNormal.z * d) * 0.001 + sample.position.z};
    // Crossing twice with the unit normal N leaves N(v·N) - v, the tangent pointing away from the
    // view's projection. For N = (0.6, 0, 0.8) it normalises to (0.8, 0, -0.6).
    Vec3 t = v;
    vecCross(t, unitNormal);
    vecCross(t, unitNormal);
    vecNormalize(t);

    Vec3 specularSum{0.0, 0.0, 0.0};
    Vec3 diffuseSum{0.0, 0.0, 0.0};
    ItemId light = items != nullptr ? items->first(ITEM_TYPE_LIGHT, nullptr) : nullptr;
    while (light != nullptr) {
        Vec3 l{0.0, 0.0, 0.0};
        Vec3 e{0.0, 0.0, 0.0};
        sample.illuminate(light, &p, &l, &e);

        // l points towards the surface, hence the minus sign. The lower bound keeps the division
        // by cL finite at grazing angles and for lights behind the surface.
        double cL = -vecDot(l, n);
        if (!(cL >= 0.0001)) {
            cL = 0.0001;
        }
        const double g = (vecDot(unitNormal, n) * (libm.slantRoot(1.0 - cL * cL) / cL)) * d;
        const double h = (1.0 - a) * b;
        // With h = 0.5 and g = 2 this is (0.25 - 1) / 2 times -0.693, about 0.26. Light straight
        // along the normal makes g 0 and the quotient 0/0; the negated test below turns that NaN
        // into 0.
        double f = ((libm.layerPower(h, g) - 1.0) / g) * libm.layerLog(h);
        if (!(f >= 0.0)) {
            f = 0.0;
        }

        const double m = -vecDot(l, t);
        const double base = ((m + 1.0) * (1.0 - b)) * 0.5;
        // For b = 0.25, m = 0.4 gives 0.525, while m = -0.4 gives 0.225 + 0.1 = 0.325.
        double w = m > 0.0 ? base : base - m * b;
        w = w * f;

        Vec3 hv{-(l.x + v.x), -(l.y + v.y), -(l.z + v.z)};
        vecNormalize(hv);
        const double q = (2.0 * vecDot(t, hv)) / vecDot(v, hv);
        const double r = vecDot(t, l) * q;
        const double s = vecDot(t, v) * q;
        // Takes the smaller of the two terms and limits it to 0 to 1. A NaN in q reaches both
        // terms and ends as 0.
        double gm = s > r ? r : s;
        if (gm > 1.0) {
            gm = 1.0;
        } else if (!(gm >= 0.0)) {
            gm = 0.0;
        }
        const double gs = libm.maskPower(gm, 0.0625 / sample.roughness);

        specularSum.x = specularSum.x + (gs * e.x) * f;
        specularSum.y = specularSum.y + (gs * e.y) * f;
        specularSum.z = specularSum.z + (gs * e.z) * f;

        double lambda = -vecDot(l, unitNormal);
        if (!(lambda >= 0.0)) {
            lambda = 0.0;
        }
        const double dw = (1.0 - a) * w + lambda * a;
        diffuseSum.x = diffuseSum.x + dw * e.x;
        diffuseSum.y = diffuseSum.y + dw * e.y;
        diffuseSum.z = diffuseSum.z + dw * e.z;

        light = items->next(light);
    }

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
    // The specular and diffuse factors are already in the colour, which is capped only from above.
    sample.color = Vec3{out[0], out[1], out[2]};
    sample.diffuse = 0.0;
    sample.luminous = 1.0;
    sample.specular = 0.0;
}

} // namespace literal
