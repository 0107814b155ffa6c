#include "render/options.h"

namespace preview {

std::vector<hostsim::Light> defaultLights() {
    using Kind = hostsim::Light::Kind;
    // Directions are those the light travels in; the camera looks along +z, so a light with a
    // positive z travels away from the camera and lights the side facing it.
    hostsim::Light key{Kind::Distant, unitVector({0.62, -0.55, 0.56}), {}, {1.0, 0.96, 0.9}, 0.95};
    hostsim::Light fill{Kind::Distant, unitVector({-0.85, 0.15, 0.5}), {}, {0.82, 0.9, 1.0}, 0.35};
    hostsim::Light rim{Kind::Distant, unitVector({-0.35, -0.45, -0.82}), {}, {1.0, 1.0, 1.0}, 0.8};
    return {key, fill, rim};
}

} // namespace preview
