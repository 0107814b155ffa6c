#include "tools/shade/sample_shading.h"

#include "hostsim/scene.h"

namespace shade {

namespace {

Vec3 vec3At(const double* values) {
    return Vec3{values[0], values[1], values[2]};
}

// Answers a light's direction and colour as they were given: no intensity scales them, so
// that not-a-number payloads, infinities and negative zeros arrive as they stand.
int32_t HOST_CALL illuminateAsGiven(ItemId item, const Vec3*, Vec3* direction, Vec3* colour) {
    const hostsim::Light* light = hostsim::lightOf(item);
    *direction = light->direction;
    *colour = light->colour;
    return 1;
}

} // namespace

void shadeSample(const ShaderHandlerTable& table, ShaderInstanceHandle* instance,
                 const double* sample, const double* lights, int lightCount, double* result) {
    hostsim::Scene scene;
    scene.lights.resize(lightCount > 0 ? static_cast<std::size_t>(lightCount) : 0u);
    for (std::size_t i = 0; i < scene.lights.size(); ++i) {
        const double* light = lights + i * kLightDoubles;
        scene.lights[i].direction = vec3At(light);
        scene.lights[i].colour = vec3At(light + 3);
    }
    ShadingSample record = hostsim::makeSample(
        hostsim::SampleFields{vec3At(sample), vec3At(sample + 3), vec3At(sample + 6), sample[9],
                              sample[10], sample[11], sample[12]});
    record.illuminate = illuminateAsGiven;
    const hostsim::ActiveScene active(scene);
    table.evaluate(instance, &record);
    const double shaded[kResultDoubles] = {record.color.x,  record.color.y, record.color.z,
                                           record.luminous, record.diffuse, record.specular};
    for (int i = 0; i < kResultDoubles; ++i) {
        result[i] = shaded[i];
    }
}

} // namespace shade
