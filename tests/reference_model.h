// A literal, straight-line transcription of the shading steps, kept apart from the module's
// code, for checking the module's results bit for bit.
#pragma once

#include <vector>

#include "host/vec3.h"
#include "hostsim/scene.h"

namespace reference {

struct LightSample {
    Vec3 direction; // L as the host reports it at the lifted point
    Vec3 colour;    // E
};

// The sample's fields as the host hands them over.
using SampleInput = hostsim::SampleFields;

struct Result {
    Vec3 color;        // written colour
    double layerDepth; // d
    Vec3 liftedPoint;  // P
    Vec3 tangent;      // T
    Vec3 specularSum;
    Vec3 diffuseSum;
};

// Lambert share a and lobe weight b are the instance's creation values unless given.
Result evaluate(const SampleInput& in, const std::vector<LightSample>& lights, double a = 0.5,
                double b = 0.7);

} // namespace reference
