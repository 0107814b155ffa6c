/*
 * Runs the literal steps on a scratch instance and a copied sample, then gathers what they wrote.
 */
#include "reference/oracle.h"

#include <cstring>

#include "module/shader_instance.h"
#include "reference/literal_steps.h"

namespace reference {

Result evaluate(const ShadingSample& sample, const ItemInfoService* items, double a, double b) {
    ShaderInstance instance;
    std::memset(&instance, 0, sizeof(instance));
    instance.lambertShare = a;
    instance.lobeWeight = b;
    ShadingSample shaded = sample;
    StandardLibm libm;
    shade(instance, shaded, items, libm);
    // The lifted point needs the caller's sample, because shading sets the copy's luminous to 1.
    return Result{shaded.color, instance.layerDepth,
                  liftedPoint(sample.normal, sample.position, sample.luminous)};
}

} // namespace reference
