// The literal steps as the checks call them: a host's sample record in, with the lights as
// the host hands them to evaluation (its item service, and the record's illuminate callback);
// the written colour, the stored layer depth and the point the lights are queried at out.
#pragma once

#include "host/item_info.h"
#include "host/shading_sample.h"
#include "host/vec3.h"

namespace reference {

struct Result {
    Vec3 color;        // the written colour
    double layerDepth; // d, as stored in the instance
    Vec3 liftedPoint;  // P, where every light is queried
};

// The creation values of an instance's Lambert share a and lobe weight b.
inline constexpr double kCreationLambertShare = 0.5;
inline constexpr double kCreationLobeWeight = 0.7;

// The steps for a copy of `sample` on an instance with `a` and `b`, walking the lights through
// `items` (null: no lights), in the floating-point state of the calling thread.
Result evaluate(const ShadingSample& sample, const ItemInfoService* items,
                double a = kCreationLambertShare, double b = kCreationLobeWeight);

} // namespace reference
