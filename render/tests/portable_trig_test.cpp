// The arithmetic-only sine, cosine and arc tangent against the C library's.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/portable_trig.h"

namespace {
constexpr double pi = 3.14159265358979323846;
}

// Over the angles the maps use and beyond, within a few units in the last place of 1.
TEST(PortableTrigTest, SineAndCosineAgreeWithTheLibrary) {
    std::vector<double> angles{0.0,      -0.0,   pi / 4.0, pi / 2.0, pi,     -pi, 3.0 * pi / 2.0,
                               2.0 * pi, 1e-300, 5e-324,   100.0,    -1000.0};
    for (int i = -20000; i <= 20000; ++i) {
        angles.push_back(i * (2.0 * pi / 10000.0) + 1e-7 * (i % 7));
    }
    for (double x : angles) {
        double s = 0.0, c = 0.0;
        render::portableSinCos(x, s, c);
        EXPECT_NEAR(s, std::sin(x), 4e-16 * std::max(1.0, std::fabs(x) / 8.0)) << "x = " << x;
        EXPECT_NEAR(c, std::cos(x), 4e-16 * std::max(1.0, std::fabs(x) / 8.0)) << "x = " << x;
    }
}

// In every quadrant, on the axes and at zero, within a few units in the last place of pi.
TEST(PortableTrigTest, ArcTangentAgreesWithTheLibrary) {
    std::vector<std::pair<double, double>> points{
        {0.0, 0.0},   {0.0, 1.0},    {1.0, 0.0},    {0.0, -1.0},  {-1.0, 0.0}, {1.0, 1.0},
        {-1.0, -1.0}, {1e-300, 1.0}, {1.0, 1e-300}, {-0.0, -1.0}, {3.0, -4.0}, {1e300, -1e300}};
    for (int i = 0; i < 4000; ++i) {
        const double a = i * (2.0 * pi / 4000.0) - pi;
        points.push_back({std::sin(a) * (1.0 + i % 3), std::cos(a) * (1.0 + i % 3)});
    }
    for (const auto& [y, x] : points) {
        EXPECT_NEAR(render::portableAtan2(y, x), std::atan2(y, x), 1e-15)
            << "y = " << y << ", x = " << x;
    }
}
