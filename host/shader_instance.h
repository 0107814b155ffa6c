/* The shader instance: one per use of the shader on a surface.
 *
 * Created by the module's create operation, owned by the host as an opaque pointer until it
 * hands it back to destroy. The layout is fixed so that tools driving the module can inspect
 * an instance. */
#ifndef KORVANTHISEL_HOST_SHADER_INSTANCE_H
#define KORVANTHISEL_HOST_SHADER_INSTANCE_H

#include <stddef.h>

#include "host_abi.h"

#define SHADER_DESCRIPTION_SIZE 24

typedef struct ShaderInstance {
    double spareWeight;  /* 0.1 at creation; copied with the record, read by nothing */
    double lambertShare; /* 0.5: share of the Lambert term; also enters the layer attenuation */
    double layerDepth;   /* not set at creation; written at the start of every evaluation */
    double lobeWeight;   /* 0.7: weight of the far-side sheen lobe and of the attenuation */
    char description[SHADER_DESCRIPTION_SIZE]; /* not set at creation; filled by describe */
} ShaderInstance;

HOST_STATIC_ASSERT(offsetof(ShaderInstance, lambertShare) == 8, "lambertShare offset");
HOST_STATIC_ASSERT(offsetof(ShaderInstance, layerDepth) == 16, "layerDepth offset");
HOST_STATIC_ASSERT(offsetof(ShaderInstance, lobeWeight) == 24, "lobeWeight offset");
HOST_STATIC_ASSERT(offsetof(ShaderInstance, description) == 32, "description offset");
HOST_STATIC_ASSERT(sizeof(ShaderInstance) == 56, "instance size");

#endif
