// A literal, straight-line transcription of the shading steps, kept apart from the module's
// code, for checking the module's results bit for bit.
#pragma once

#include <vector>

#include "host/vec3.h"

namespace reference {

struct LightSample {
    Vec3 direction; // L as the host reports it at the lifted point
    Vec3 colour;    // E
};

struct SampleInput {
    Vec3 position;
    Vec3 normal;
    Vec3 color;
    double luminous;
    double diffuse;
    double specular;
    double roughness;
};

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
