// Samples, lights and vectors as text, for the messages of failed checks. Free of any test
// framework, so that the fuzzer shares it with the tests.
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "checking/steps.h"
#include "host/vec3.h"
#include "reference/oracle.h"

// Found by argument-dependent lookup, since Vec3 is the host's global type.
inline std::ostream& operator<<(std::ostream& os, const Vec3& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

namespace testsupport {

// A vector with every digit a double needs.
inline std::string text(const Vec3& v) {
    std::ostringstream os;
    os.precision(17);
    os << v;
    return os.str();
}

inline std::string describe(const testsupport::SampleInput& in) {
    std::ostringstream os;
    os.precision(17);
    os << "position " << in.position << " normal " << in.normal << " color " << in.color
       << " luminous " << in.luminous << " diffuse " << in.diffuse << " specular " << in.specular
       << " roughness " << in.roughness;
    return os.str();
}

inline std::string describe(const testsupport::SampleInput& in,
                            const std::vector<testsupport::LightSample>& lights) {
    std::ostringstream os;
    os.precision(17);
    os << describe(in) << "; lights:";
    for (const auto& l : lights) {
        os << " [L " << l.direction << " E " << l.colour << "]";
    }
    return os.str();
}

} // namespace testsupport
