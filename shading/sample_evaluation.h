// Per-sample evaluation: lights one sample with every light of the scene by the shader's own
// model and writes back a colour for the host to show unchanged.
#pragma once

#include "host/item_info.h"
#include "host/shading_sample.h"

// The layer power h^g is not called where g × ln h is below this bound: there h^g is too small
// to change the colour by a single bit (the reason is given where the bound is used).
inline constexpr double kLayerPowerNegligibleBelow = -40.0;

// The parameters an instance shades with.
struct ShadingParameters {
    double lambertShare; // a
    double lobeWeight;   // b
};

// Shades `sample` with `parameters`, walking the lights through `items`. A null `items` means
// the host offered no item service, and the scene is shaded as having no lights.
// Writes the sample's colour, luminosity, diffuse and specular levels and `layerDepth`
// (atomically: evaluations may share it), and nothing else. Allocates nothing and takes no
// lock.
void shadeSample(ShadingParameters parameters, double& layerDepth, ShadingSample& sample,
                 const ItemInfoService* items);
