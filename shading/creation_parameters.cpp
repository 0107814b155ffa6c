#include "shading/creation_parameters.h"

#include <cmath>

#include "shading/fp_environment.h"

// Formed as the library loads, by the library's own logarithm in the module's floating-point
// environment, whatever state the loading thread is in. The base goes through a volatile so
// that the compiler does not fold the call into a constant of its own rounding.
const KnownLogarithm kCreationLogarithm = [] {
    const FpEnvironmentGuard environment;
    volatile double base = (1.0 - kCreationLambertShare) * kCreationLobeWeight;
    const double h = base;
    return KnownLogarithm{h, std::log(h)};
}();
