/*
 * Lifts the sample's point off the surface along the unit normal and builds a tangent from the
 * fixed view axis. Each light then adds to a specular and a diffuse sum, which the surface levels
 * scale into the colour. Regrouping terms or reordering lights can change the last bits.
 */
#include "reference_model.h"

#include <cmath>

namespace reference {

namespace {

double dot(const Vec3& a, const Vec3& b) {
    return a.z * b.z + a.y * b.y + a.x * b.x;
}

void normalize(Vec3& v) {
    double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len > 0) {
        double k = 1 / len;
        v.x *= k;
        v.y *= k;
        v.z *= k;
    }
}

void cross(Vec3& a, const Vec3& b) {
    Vec3 o = a;
    a.x = o.y * b.z - o.z * b.y;
    a.y = o.z * b.x - o.x * b.z;
    a.z = o.x * b.y - o.y * b.x;
}

} // namespace

Result evaluate(const SampleInput& in, const std::vector<LightSample>& lights, double a, double b) {
    Result res{};
    Vec3 n = in.normal;

    double d = (1 - in.luminous) * 100;
    // NaN compares false with everything, so it needs its own test, here and in the clamps below.
    if (d < 0.05 || std::isnan(d))
        d = 0.05;
    res.layerDepth = d;

    Vec3 nh = n;
    normalize(nh);

    Vec3 p;
    p.x = nh.x * d * 0.001 + in.position.x;
    p.y = nh.y * d * 0.001 + in.position.y;
    p.z = nh.z * d * 0.001 + in.position.z;
    res.liftedPoint = p;

    Vec3 v{0, 0, 1};
    Vec3 t = v;
    // Crossing twice gives nh * dot(v, nh) - v, which lies in the surface plane: for normal (0, 1,
    // 0) it is (0, 0, -1).
    cross(t, nh);
    cross(t, nh);
    normalize(t);
    res.tangent = t;

    Vec3 specularSum{0, 0, 0};
    Vec3 diffuseSum{0, 0, 0};
    for (const LightSample& light : lights) {
        Vec3 l = light.direction;
        Vec3 e = light.colour;

        // Takes the normal as given, while lambda takes the unit one. A long normal can push cL
        // past 1; the square root is then NaN and F ends at 0.
        double cL = -dot(l, n);
        if (cL < 0.0001 || std::isnan(cL))
            cL = 0.0001;

        double g = dot(nh, n) * (std::sqrt(1 - cL * cL) / cL) * d;

        double h = (1 - a) * b;

        // When g is 0, as at cL = 1, 0 / 0 is NaN and F becomes 0. With a unit normal, cL = 0.96
        // and d = 50 give g ≈ 14.58 and F ≈ 0.072.
        double F = (std::pow(h, g) - 1) / g * std::log(h);
        if (F < 0 || std::isnan(F))
            F = 0;

        double m = -dot(l, t);
        double base = (m + 1) * (1 - b) * 0.5;
        double W;
        // With b = 0.7, W is 0.7 at m = -1, 0.15 at 0 and 0.3 at 1, before F scales it.
        if (m > 0)
            W = base;
        else
            W = base - m * b;
        W = W * F;

        Vec3 hv{-(l.x + v.x), -(l.y + v.y), -(l.z + v.z)};
        normalize(hv);

        double q = 2 * dot(t, hv) / dot(v, hv);
        double r = dot(t, l) * q;
        double s = dot(t, v) * q;
        double G = s;
        if (s > r)
            G = r;
        if (G > 1)
            G = 1;
        else if (G < 0 || std::isnan(G))
            G = 0;

        double Gs = std::pow(G, 0.0625 / in.roughness);

        specularSum.x = specularSum.x + Gs * e.x * F;
        specularSum.y = specularSum.y + Gs * e.y * F;
        specularSum.z = specularSum.z + Gs * e.z * F;

        double lambda = -dot(l, nh);
        if (lambda < 0 || std::isnan(lambda))
            lambda = 0;

        double D = (1 - a) * W + lambda * a;

        diffuseSum.x = diffuseSum.x + D * e.x;
        diffuseSum.y = diffuseSum.y + D * e.y;
        diffuseSum.z = diffuseSum.z + D * e.z;
    }
    res.specularSum = specularSum;
    res.diffuseSum = diffuseSum;

    double out[3] = {specularSum.x * in.specular + in.color.x * diffuseSum.x * in.diffuse,
                     specularSum.y * in.specular + in.color.y * diffuseSum.y * in.diffuse,
                     specularSum.z * in.specular + in.color.z * diffuseSum.z * in.diffuse};
    for (double& o : out) {
        // Only the top is capped; negative and NaN channels pass through.
        if (o > 1)
            o = 1;
    }
    res.color = Vec3{out[0], out[1], out[2]};
    return res;
}

} // namespace reference
