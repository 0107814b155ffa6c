// The literal steps on the stand-in host's lights, and the checks' samples and lights as the
// stand-in host takes them. Free of any test framework.
#pragma once

#include <vector>

#include "host/shading_sample.h"
#include "host/vec3.h"
#include "hostsim/scene.h"
#include "reference/oracle.h"

namespace testsupport {

// A sample's fields as the host hands them over.
using SampleInput = hostsim::SampleFields;

// One light as the host answers its query: L and E, bit for bit, at whatever point.
struct LightSample {
    Vec3 direction; // L
    Vec3 colour;    // E
};

// The stand-in host's light that answers `answer` at any point: a distant one of intensity 1.
hostsim::Light listedLight(const LightSample& answer);

// Makes `scene`'s lights the listed ones, in order.
void fillScene(hostsim::Scene& scene, const std::vector<LightSample>& lights);

// The stand-in host's record for `in`, with its illuminate callback.
ShadingSample recordOf(const SampleInput& in);

// The steps for `in` with the lights of `scene` walked and queried through the stand-in host,
// in the default floating-point state, on whatever thread and in whatever state they run.
reference::Result steps(const SampleInput& in, const hostsim::Scene& scene,
                        double a = reference::kCreationLambertShare,
                        double b = reference::kCreationLobeWeight);

// The same with lights that answer as listed.
reference::Result steps(const SampleInput& in, const std::vector<LightSample>& lights,
                        double a = reference::kCreationLambertShare,
                        double b = reference::kCreationLobeWeight);

} // namespace testsupport
