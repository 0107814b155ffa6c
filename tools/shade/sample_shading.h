// One sample shaded with lights given as plain numbers: the stand-in host's part for callers
// that hand over a sample and its lights directly (the explorer's script interface, and the
// native program that gives the answers it is checked against). Every double is copied into
// the sample record and out of it unchanged, and each light's illuminate query answers the
// direction and colour given for it exactly as they stand.
#pragma once

#include "host/shader_handler.h"

namespace shade {

// position, normal, color (three each), luminous, diffuse, specular, roughness
constexpr int kSampleDoubles = 13;
// direction and colour, three each
constexpr int kLightDoubles = 6;
// color (three), then luminous, diffuse and specular as evaluation left them
constexpr int kResultDoubles = 6;

// Shades `sample` lit by `lightCount` lights (`lights` holds kLightDoubles for each) through
// `table`'s evaluate on `instance`, which must have had its time step, and writes the result
// into `result`. The lights are walked through the stand-in host's item service, which is
// pointed at them for the call and at no scene afterwards.
void shadeSample(const ShaderHandlerTable& table, ShaderInstanceHandle* instance,
                 const double* sample, const double* lights, int lightCount, double* result);

} // namespace shade
