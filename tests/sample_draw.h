// Random and adversarial inputs for the bit-for-bit comparisons with the literal steps:
// uniform values, values on the edges of the arithmetic, axes, unusual roughness values and
// light counts around every batch boundary.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>

#include "host/vec3.h"

namespace testsupport {

inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
inline const double kNegativeNaN = -std::numeric_limits<double>::quiet_NaN();
inline const double kPayloadNaN = std::bit_cast<double>(std::uint64_t{0x7ff8000000012345});

class Draw {
  public:
    explicit Draw(std::uint64_t seed) : rng_(seed) {}

    bool chance(unsigned oneIn) { return rng_() % oneIn == 0; }
    double uniform(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng_);
    }
    template <typename T, std::size_t N> const T& pick(const T (&values)[N]) {
        return values[rng_() % N];
    }

    // Values that sit on the edges of the arithmetic.
    double special() {
        static const double values[] = {0.0,
                                        -0.0,
                                        1.0,
                                        -1.0,
                                        0.5,
                                        2.0,
                                        1e-300,
                                        -1e-300,
                                        std::numeric_limits<double>::denorm_min(),
                                        -std::numeric_limits<double>::denorm_min(),
                                        std::numeric_limits<double>::min(),
                                        1e300,
                                        -1e300,
                                        std::numeric_limits<double>::max(),
                                        -std::numeric_limits<double>::max(),
                                        kInf,
                                        -kInf,
                                        kNaN,
                                        kNegativeNaN,
                                        kPayloadNaN,
                                        0.0001,
                                        1.0 - 1e-16,
                                        1.0 + 2.2e-16,
                                        1e-8,
                                        1e8};
        return pick(values);
    }

    double component(bool wild) { return wild && chance(4) ? special() : uniform(-1.0, 1.0); }
    Vec3 vec(bool wild) { return Vec3{component(wild), component(wild), component(wild)}; }

    Vec3 unit() {
        for (;;) {
            const Vec3 v = vec(false);
            const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            if (length > 1e-3) {
                return Vec3{v.x / length, v.y / length, v.z / length};
            }
        }
    }

    // Axes and their opposites: normals along the view axis, lights along -n and along
    // (0, 0, -1), where the steps divide zero by zero.
    Vec3 axis() {
        static const Vec3 axes[] = {{1, 0, 0},   {-1, 0, 0},        {0, 1, 0}, {0, -1, 0},
                                    {0, 0, 1},   {0, 0, -1},        {0, 0, 0}, {0, 2, 0},
                                    {0, 0.5, 0}, {-0.0, -0.0, -0.0}};
        return pick(axes);
    }

    // Roughness: mostly in (0, 1], sometimes zero, negative, not a number, or one that makes
    // the exponent 0.0625 / ρ an odd or even integer, where pow treats a zero base by sign.
    double roughness(bool wild) {
        static const double values[] = {0.0625, 0.03125, 0.0625 / 3.0, 0.0,   -0.0, -0.5,
                                        1e-300, 1e300,   kInf,         -kInf, kNaN, 1.0};
        return wild && chance(3) ? pick(values) : 1.0 - uniform(0.0, 1.0);
    }

    // Light counts around every multiple of any run length up to 16, and beyond.
    std::size_t lightCount() {
        static const std::size_t counts[] = {0,  1,  2,  3,  4,  5,  7,  8,  9, 15,
                                             16, 17, 23, 24, 25, 31, 32, 33, 40};
        return chance(2) ? pick(counts) : static_cast<std::size_t>(rng_() % 41);
    }

    std::uint64_t next() { return rng_(); }

  private:
    std::mt19937_64 rng_;
};

} // namespace testsupport
