/*
 * Turns flat arrays of doubles into a scene and a shading record, runs the table's evaluate on
 * that record while the scene is active, and copies six of the record's fields back out.
 */
#include "tools/shade/sample_shading.h"

#include "hostsim/scene.h"

namespace shade {

namespace {

Vec3 vec3At(const double* values) {
    return Vec3{values[0], values[1], values[2]};
}

} // namespace

void shadeSample(const ShaderHandlerTable& table, ShaderInstanceHandle* instance,
                 const double* sample, const double* lights, int lightCount, double* result) {
    // Distant lights of intensity 1, which the stand-in host answers bit for bit.
    hostsim::Scene scene;
    // A negative count gives no lights; cast straight to size_t it would ask for an enormous
    // vector.
    scene.lights.resize(lightCount > 0 ? static_cast<std::size_t>(lightCount) : 0u);
    for (std::size_t i = 0; i < scene.lights.size(); ++i) {
        // Light 2, for example, starts at lights + 12, with its direction in 12 to 14 and its
        // colour in 15 to 17.
        const double* light = lights + i * kLightDoubles;
        scene.lights[i].direction = vec3At(light);
        scene.lights[i].colour = vec3At(light + 3);
    }
    ShadingSample record = hostsim::makeSample(
        hostsim::SampleFields{vec3At(sample), vec3At(sample + 3), vec3At(sample + 6), sample[9],
                              sample[10], sample[11], sample[12]});
    // Named so that it lasts through evaluate; an unnamed temporary would be destroyed before the
    // call.
    const hostsim::ActiveScene active(scene);
    table.evaluate(instance, &record);
    const double shaded[kResultDoubles] = {record.color.x,  record.color.y, record.color.z,
                                           record.luminous, record.diffuse, record.specular};
    for (int i = 0; i < kResultDoubles; ++i) {
        result[i] = shaded[i];
    }
}

} // namespace shade
