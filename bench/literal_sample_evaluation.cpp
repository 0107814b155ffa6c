// The baseline module's evaluation: the literal steps with the standard library's calls.
#include <atomic>

#include "module/shader_instance.h"
#include "reference/literal_steps.h"
#include "shading/sample_evaluation.h"

void shadeSample(ShadingParameters parameters, double& layerDepth, ShadingSample& sample,
                 const ItemInfoService* items) {
    ShaderInstance instance{};
    instance.lambertShare = parameters.lambertShare;
    instance.lobeWeight = parameters.lobeWeight;
    reference::StandardLibm libm;
    reference::shade(instance, sample, items, libm);
    std::atomic_ref<double>(layerDepth).store(instance.layerDepth, std::memory_order_relaxed);
}
