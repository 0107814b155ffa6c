// Samples and lights as test cases: building the host's record from them and making them the
// stand-in host's scene.
#pragma once

#include <vector>

#include "bit_compare.h"
#include "host/shader_handler.h"
#include "hostsim/scene.h"
#include "module/shader_instance.h"
#include "reference/oracle.h"
#include "sample_text.h"
#include "worked_sample.h"

namespace testsupport {

inline ShadingSample recordOf(const reference::SampleInput& in) {
    return hostsim::makeSample(in);
}

// Distant lights that report exactly the given direction and colour at any point.
inline void fillScene(hostsim::Scene& scene, const std::vector<reference::LightSample>& lights) {
    scene.lights.clear();
    for (const auto& l : lights) {
        hostsim::Light light;
        light.kind = hostsim::Light::Kind::Distant;
        light.direction = l.direction;
        light.colour = l.colour;
        scene.lights.push_back(light);
    }
}

} // namespace testsupport
