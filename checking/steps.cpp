#include "checking/steps.h"

#include "hostsim/fp_control.h"

namespace testsupport {

hostsim::Light listedLight(const LightSample& answer) {
    // Fields not set below keep hostsim::Light's defaults, and the intensity of 1 rests on them.
    hostsim::Light light;
    light.kind = hostsim::Light::Kind::Distant;
    light.direction = answer.direction;
    light.colour = answer.colour;
    return light;
}

void fillScene(hostsim::Scene& scene, const std::vector<LightSample>& lights) {
    scene.lights.clear();
    for (const LightSample& l : lights) {
        scene.lights.push_back(listedLight(l));
    }
}

ShadingSample recordOf(const SampleInput& in) {
    return hostsim::makeSample(in);
}

reference::Result steps(const SampleInput& in, const hostsim::Scene& scene, double a, double b) {
    // Both locals must exist before evaluate queries the lights; they are destroyed in reverse
    // order, after the result is built.
    const hostsim::ActiveScene active(scene);
    const hostsim::DefaultFpScope defaultState;
    return reference::evaluate(recordOf(in), &hostsim::itemInfoService(), a, b);
}

reference::Result steps(const SampleInput& in, const std::vector<LightSample>& lights, double a,
                        double b) {
    hostsim::Scene scene;
    fillScene(scene, lights);
    return steps(in, scene, a, b);
}

} // namespace testsupport
