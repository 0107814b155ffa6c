/*
 * Precomputes the sines, cosines and solid angles of an equirectangular grid, so that a texel's
 * direction later needs only lookups and two products.
 */
#include "render/environment_grid.h"

#include "render/portable_trig.h"

namespace render {

namespace {
constexpr double pi = 3.14159265358979323846;
}

EnvironmentGrid::EnvironmentGrid(int w, int h)
    : width(w), height(h), rowSin(static_cast<std::size_t>(h)), rowCos(static_cast<std::size_t>(h)),
      rowSolidAngle(static_cast<std::size_t>(h)), columnSin(static_cast<std::size_t>(w)),
      columnCos(static_cast<std::size_t>(w)) {
    const double deltaPhi = 2.0 * pi / w;
    double halfStepSin = 0.0;
    double halfStepCos = 0.0;
    portableSinCos(pi / (2.0 * h), halfStepSin, halfStepCos);
    for (int v = 0; v < h; ++v) {
        const auto i = static_cast<std::size_t>(v);
        portableSinCos(pi * (v + 0.5) / h, rowSin[i], rowCos[i]);
        rowSolidAngle[i] = deltaPhi * (2.0 * rowSin[i] * halfStepSin);
    }
    for (int u = 0; u < w; ++u) {
        const auto i = static_cast<std::size_t>(u);
        // The half-texel offset puts samples at centres: with w = 4 they fall at -3pi/4, -pi/4,
        // pi/4 and 3pi/4, so none lies exactly on +z.
        portableSinCos(2.0 * pi * (u + 0.5) / w - pi, columnSin[i], columnCos[i]);
    }
}

} // namespace render
