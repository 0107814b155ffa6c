// The geometry of an equirectangular map (render/environment.h gives the convention): each
// row's polar sines and cosines and texel solid angle, each column's azimuth sines and cosines.
// Shared by the conversion into lights and the built-in maps so that both see one direction
// for each texel.
#pragma once

#include <vector>

#include "host/vec3.h"

namespace render {

struct EnvironmentGrid {
    int width = 0;
    int height = 0;
    // Per row v: sin and cos of the centre's polar angle pi*(v + 0.5)/height, and the solid
    // angle of one texel of the row, (2*pi/width) * (cos theta0 - cos theta1), formed as
    // (2*pi/width) * 2 sin(theta centre) sin(pi/(2*height)) so that rows near the poles keep
    // their precision.
    std::vector<double> rowSin, rowCos, rowSolidAngle;
    // Per column u: sin and cos of the centre's azimuth 2*pi*(u + 0.5)/width - pi.
    std::vector<double> columnSin, columnCos;

    EnvironmentGrid(int width, int height);

    // The unit direction (towards the sky) of texel (u, v)'s centre.
    Vec3 direction(int u, int v) const {
        const double s = rowSin[static_cast<std::size_t>(v)];
        return Vec3{s * columnSin[static_cast<std::size_t>(u)], rowCos[static_cast<std::size_t>(v)],
                    s * columnCos[static_cast<std::size_t>(u)]};
    }
};

} // namespace render
