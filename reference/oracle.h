// The literal steps as the checks call them: a sample's fields and the lights as the host
// answers them in, the written colour, the stored layer depth and the point the lights were
// queried at out.
#pragma once

#include <vector>

#include "host/vec3.h"
#include "hostsim/scene.h"

namespace reference {

// One light as the host answers its query: L and E, bit for bit, at whatever point.
struct LightSample {
    Vec3 direction; // L
    Vec3 colour;    // E
};

// The sample's fields as the host hands them over.
using SampleInput = hostsim::SampleFields;

struct Result {
    Vec3 color;        // the written colour
    double layerDepth; // d, as stored in the instance
    Vec3 liftedPoint;  // P, where the lights were queried; (0, 0, 0) when there are none
};

// The creation values of an instance's Lambert share a and lobe weight b.
inline constexpr double kCreationLambertShare = 0.5;
inline constexpr double kCreationLobeWeight = 0.7;

// The steps for `in` with lights that answer as listed.
Result evaluate(const SampleInput& in, const std::vector<LightSample>& lights,
                double a = kCreationLambertShare, double b = kCreationLobeWeight);

// The steps for `in` with the stand-in host's lights of `scene` (distant or point lights),
// each queried through the stand-in host's illuminate at the steps' own lifted point.
Result evaluate(const SampleInput& in, const hostsim::Scene& scene,
                double a = kCreationLambertShare, double b = kCreationLobeWeight);

} // namespace reference
