// The baseline module's evaluation: the literal steps with the standard library's calls.
#include <cmath>

#include "bench/literal_steps.h"
#include "shading/sample_evaluation.h"

namespace {

struct PlainLibm {
    double slantRoot(double x) { return std::sqrt(x); }
    double layerPower(double x, double y) { return std::pow(x, y); }
    double layerLog(double x) { return std::log(x); }
    double maskPower(double x, double y) { return std::pow(x, y); }
};

} // namespace

void shadeSample(ShaderInstance& instance, ShadingSample& sample, const ItemInfoService* items) {
    PlainLibm libm;
    literal::shade(instance, sample, items, libm);
}
