// Samples and lights as test cases: building the host's record from them, running them
// through the loaded module, and printing them when a check fails.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "bit_compare.h"
#include "host/shader_handler.h"
#include "host/shader_instance.h"
#include "hostsim/scene.h"
#include "reference/oracle.h"

// Found by argument-dependent lookup from test messages, since Vec3 is the host's global type.
inline std::ostream& operator<<(std::ostream& os, const Vec3& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

namespace testsupport {

inline std::string describe(const reference::SampleInput& in,
                            const std::vector<reference::LightSample>& lights) {
    std::ostringstream os;
    os.precision(17);
    os << "position " << in.position << " normal " << in.normal << " color " << in.color
       << " luminous " << in.luminous << " diffuse " << in.diffuse << " specular " << in.specular
       << " roughness " << in.roughness << "; lights:";
    for (const auto& l : lights) {
        os << " [L " << l.direction << " E " << l.colour << "]";
    }
    return os.str();
}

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
