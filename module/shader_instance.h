/* The shader instance: one per use of the shader on a surface. The module's own record, kept
 * in plain C like the host's declarations so that tools driving the module can inspect it.
 *
 * Taken from the module's heap by the handler table's `create` and given back to it by
 * `destroy`; in between the host holds it as an opaque pointer and the module keeps no list
 * of instances. The layout is fixed.
 * Every instance shades alike: `lambertShare` and `lobeWeight` keep their creation values for
 * the instance's whole life. */
#ifndef KORVANTHISEL_MODULE_SHADER_INSTANCE_H
#define KORVANTHISEL_MODULE_SHADER_INSTANCE_H

#include <stddef.h>

#include "host/host_abi.h"

#define SHADER_DESCRIPTION_SIZE 24

typedef struct ShaderInstance {
    double spareWeight;  /* 0.1 at creation; copied with the record, read by nothing */
    double lambertShare; /* 0.5: share of the Lambert term; also enters the layer attenuation */
    double layerDepth;   /* not set at creation; written at the start of every evaluation,
                            atomically, since evaluations may share the instance */
    double lobeWeight;   /* 0.7: weight of the far-side sheen lobe and of the attenuation */
    char description[SHADER_DESCRIPTION_SIZE]; /* not set at creation; filled by describe */
} ShaderInstance;

HOST_STATIC_ASSERT(offsetof(ShaderInstance, lambertShare) == 8, "lambertShare offset");
HOST_STATIC_ASSERT(offsetof(ShaderInstance, layerDepth) == 16, "layerDepth offset");
HOST_STATIC_ASSERT(offsetof(ShaderInstance, lobeWeight) == 24, "lobeWeight offset");
HOST_STATIC_ASSERT(offsetof(ShaderInstance, description) == 32, "description offset");
HOST_STATIC_ASSERT(sizeof(ShaderInstance) == 56, "instance size");

#endif
