#include "render/portable_trig.h"

#include <cmath>

namespace render {

namespace {

// pi/2 split in two: the first part has 33 significant bits, so k * part is exact for the
// small quadrant counts k met here.
constexpr double halfPiHigh = 1.57079632673412561417e+00;
constexpr double halfPiLow = 6.07710050650619224932e-11;
constexpr double twoOverPi = 6.36619772367581382433e-01;
constexpr double halfPi = 1.57079632679489661923;
constexpr double pi = 3.14159265358979323846;
constexpr double sixthPi = 5.23598775598298873077e-01;
// tan(pi/12), below which the arc tangent's series needs no further reduction.
constexpr double tanTwelfthPi = 2.67949192431122706473e-01;

// Taylor series on |r| <= pi/4, in Horner's order; the first omitted term is below 1e-17.
double sinKernel(double r) {
    const double r2 = r * r;
    double p = -1.0 / 355687428096000.0; // -1/17!
    p = p * r2 + 1.0 / 1307674368000.0;
    p = p * r2 - 1.0 / 6227020800.0;
    p = p * r2 + 1.0 / 39916800.0;
    p = p * r2 - 1.0 / 362880.0;
    p = p * r2 + 1.0 / 5040.0;
    p = p * r2 - 1.0 / 120.0;
    p = p * r2 + 1.0 / 6.0;
    return r - r * r2 * p;
}

double cosKernel(double r) {
    const double r2 = r * r;
    double p = 1.0 / 20922789888000.0; // 1/16!
    p = p * r2 - 1.0 / 87178291200.0;
    p = p * r2 + 1.0 / 479001600.0;
    p = p * r2 - 1.0 / 3628800.0;
    p = p * r2 + 1.0 / 40320.0;
    p = p * r2 - 1.0 / 720.0;
    p = p * r2 + 1.0 / 24.0;
    p = p * r2 - 0.5;
    return 1.0 + r2 * p;
}

// atan(s) for |s| <= tan(pi/12): the alternating series to s^29.
double atanKernel(double s) {
    const double s2 = s * s;
    double p = 1.0 / 29.0;
    for (int n = 27; n >= 3; n -= 2) {
        p = (n % 4 == 1 ? 1.0 : -1.0) / n + s2 * p;
    }
    return s + s * s2 * p;
}

// atan(t) for t in [0, 1]; above tan(pi/12), reduced through atan(t) = pi/6 + atan(s) with
// s = (t*sqrt(3) - 1) / (t + sqrt(3)).
double atanUnit(double t) {
    if (t <= tanTwelfthPi) {
        return atanKernel(t);
    }
    const double root3 = std::sqrt(3.0);
    return sixthPi + atanKernel((t * root3 - 1.0) / (t + root3));
}

} // namespace

void portableSinCos(double x, double& sine, double& cosine) {
    const double k = std::floor(x * twoOverPi + 0.5);
    const double r = (x - k * halfPiHigh) - k * halfPiLow;
    const double s = sinKernel(r);
    const double c = cosKernel(r);
    // The quadrant, as 0..3, from k modulo 4.
    const double m = k - 4.0 * std::floor(k * 0.25);
    if (m == 0.0) {
        sine = s;
        cosine = c;
    } else if (m == 1.0) {
        sine = c;
        cosine = -s;
    } else if (m == 2.0) {
        sine = -s;
        cosine = -c;
    } else {
        sine = -c;
        cosine = s;
    }
}

double portableAtan2(double y, double x) {
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    if (!(ax > 0.0) && !(ay > 0.0)) {
        return 0.0;
    }
    double a = ay <= ax ? atanUnit(ay / ax) : halfPi - atanUnit(ax / ay);
    if (x < 0.0) {
        a = pi - a;
    }
    return std::signbit(y) ? -a : a;
}

} // namespace render
