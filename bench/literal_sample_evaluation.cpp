// The baseline module's evaluation: the literal steps with the standard library's calls.
#include "reference/literal_steps.h"
#include "shading/sample_evaluation.h"

void shadeSample(ShaderInstance& instance, ShadingSample& sample, const ItemInfoService* items) {
    reference::StandardLibm libm;
    reference::shade(instance, sample, items, libm);
}
