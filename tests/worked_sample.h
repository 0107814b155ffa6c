// The model's worked example: one sample lit by one light, with the values the model
// publishes for it to 8 significant digits. Free of any test framework.
#pragma once

#include "checking/steps.h"
#include "host/vec3.h"
#include "reference/oracle.h"

namespace testsupport {

// Position (0, 0, 0), normal (0, 1, 0), colour (0.8, 0.6, 0.4), luminous 0.5, diffuse and
// specular 1, roughness 0.5, on an instance with its creation values.
inline const testsupport::SampleInput kWorkedSample{
    {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.8, 0.6, 0.4}, 0.5, 1.0, 1.0, 0.5};

// The one light: L = (0, −0.96, 0.28), E = (1, 1, 1).
inline const testsupport::LightSample kWorkedLight{{0.0, -0.96, 0.28}, {1.0, 1.0, 1.0}};

// What the model publishes for it.
struct WorkedValues {
    double layerDepth = 50.0;
    Vec3 liftedPoint{0.0, 0.05, 0.0};
    double specularSum = 0.066954894; // in every channel
    double diffuseSum = 0.48691083;   // in every channel
    Vec3 color{0.45648356, 0.35910139, 0.26171922};
};
inline constexpr WorkedValues kWorkedValues{};

} // namespace testsupport
