// The vector operations, unit-tested directly.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "shading/vector.h"

namespace {

// Comparing bits tells -0.0 from 0.0 and lets a NaN match itself, which == on doubles does not.
std::uint64_t bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

TEST(VecNormalize, MultipliesByTheReciprocalOfTheLength) {
    Vec3 v{3.0, 0.0, 4.0};
    vecNormalize(v);
    // 3 * (1/5) is one unit in the last place above the double nearest 0.6, which 3 / 5 gives.
    EXPECT_EQ(bits(v.x), bits(0.6) + 1);
    EXPECT_NE(v.x, 3.0 / 5.0);
    EXPECT_EQ(v.y, 0.0);
    EXPECT_EQ(v.z, 0.8);
}

// These lengths have no usable reciprocal, so the input must come back bit for bit, signs of zero
// included.
TEST(VecNormalize, LeavesZeroAndNotANumberLengthsAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Vec3 cases[] = {{0.0, 0.0, 0.0}, {-0.0, 0.0, -0.0}, {nan, 1.0, 2.0}, {1.0, nan, 0.0}};
    for (const Vec3& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ", " << c.z << ")");
        Vec3 v = c;
        vecNormalize(v);
        EXPECT_EQ(bits(v.x), bits(c.x));
        EXPECT_EQ(bits(v.y), bits(c.y));
        EXPECT_EQ(bits(v.z), bits(c.z));
    }
}

// The product replaces the first argument. Reading the new x of -1 instead of the old 0 would turn
// the last component here from 0 into -1.
TEST(VecCross, UsesTheOldComponentsThroughout) {
    Vec3 a{0.0, 0.0, 1.0};
    vecCross(a, Vec3{0.0, 1.0, 0.0});
    EXPECT_EQ(a.x, -1.0);
    EXPECT_EQ(a.y, 0.0);
    EXPECT_EQ(a.z, 0.0);

    Vec3 b{1.0, 2.0, 3.0};
    vecCross(b, Vec3{4.0, 5.0, 6.0});
    EXPECT_EQ(b.x, -3.0);
    EXPECT_EQ(b.y, 6.0);
    EXPECT_EQ(b.z, -3.0);
}

TEST(VecCross, OfProportionalVectorsIsZeroAndOfNearlyParallelOnesTiny) {
    Vec3 a{1.0, 2.0, 3.0};
    vecCross(a, Vec3{2.0, 4.0, 6.0});
    EXPECT_EQ(a.x, 0.0);
    EXPECT_EQ(a.y, 0.0);
    EXPECT_EQ(a.z, 0.0);

    // 0.1 * 3.0 rounds to slightly more than 0.3, so the vectors are not exactly proportional and
    // a tiny remainder survives. Normalizing such a product would give a direction set by rounding
    // alone.
    Vec3 b{0.1, 0.2, 0.3};
    vecCross(b, Vec3{0.1 * 3.0, 0.2 * 3.0, 0.3 * 3.0});
    EXPECT_LT(std::fabs(b.x) + std::fabs(b.y) + std::fabs(b.z), 1e-15);
    EXPECT_NE(std::fabs(b.x) + std::fabs(b.y) + std::fabs(b.z), 0.0);
}

TEST(VecDot, SumsZFirst) {
    // z*z + y*y first, then x*x: 1e16 + (-1e16) + 1 is 1, while 1 + 1e16 - 1e16 would be 0.
    const Vec3 a{1.0, -1e8, 1e8};
    // Doubles near 1e16 are 2 apart, so a 1 added before the large terms cancel is lost.
    const Vec3 b{1.0, 1e8, 1e8};
    EXPECT_EQ(vecDot(a, b), 1.0);
}

} // namespace
