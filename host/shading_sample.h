/* The host's per-sample record, handed to evaluation once for every shaded sample.
 *
 * The record is owned by the host and lives for the duration of one evaluate call; every
 * evaluation running at the same time has a record of its own. Only the fields named here are
 * used by the module; the bytes between them belong to the host and are never read or
 * written. The offsets are those of the 32-bit x86 host and are kept on every platform, so
 * one stand-in host can drive any build. */
#ifndef KORVANTHISEL_HOST_SHADING_SAMPLE_H
#define KORVANTHISEL_HOST_SHADING_SAMPLE_H

#include <stddef.h>
#include <stdint.h>

#include "host_abi.h"
#include "item_info.h"
#include "vec3.h"

/* Reports the light arriving at `position` from `light`, an item of the scene-item service's
 * light sequence. The host writes the unit direction along which the light travels at that
 * point (from the light towards it) into `direction` and the light's red, green and blue there
 * into `colour`; it must write both, for every light. The three pointers are the module's,
 * into the evaluation's own stack frame, and are valid during the call only. The result is
 * ignored.
 * When: from evaluate, once per light of the scene.
 * Threads: [concurrent] on the evaluating thread; possibly many threads at once. The tags are
 * those of shader_handler.h. */
typedef int32_t(HOST_CALL ShadingIlluminateFunc)(ItemId light, const Vec3* position,
                                                 Vec3* direction, Vec3* colour);

typedef struct ShadingSample {
    unsigned char hostReserved0[32]; /* host's own fields */
    Vec3 position;                   /* read: world position of the sample */
    unsigned char hostReserved1[224];
    Vec3 normal;     /* read: shading normal, not necessarily of unit length */
    Vec3 color;      /* read: surface colour; written: the shaded colour */
    double luminous; /* read: luminosity level (sets the layer depth); written: 1.0 */
    double diffuse;  /* read: diffuse level; written: 0 */
    double specular; /* read: specular level; written: 0 */
    unsigned char hostReserved2[24];
    double roughness; /* read: sets the exponent of the masking term */
    union {
        ShadingIlluminateFunc* illuminate; /* read: light query; set by the host, never null */
        uint64_t illuminateStorage;        /* keeps the slot 8 bytes wide on every platform */
    };
} ShadingSample;

HOST_STATIC_ASSERT(offsetof(ShadingSample, position) == 32, "position offset");
HOST_STATIC_ASSERT(offsetof(ShadingSample, normal) == 280, "normal offset");
HOST_STATIC_ASSERT(offsetof(ShadingSample, color) == 304, "color offset");
HOST_STATIC_ASSERT(offsetof(ShadingSample, luminous) == 328, "luminous offset");
HOST_STATIC_ASSERT(offsetof(ShadingSample, diffuse) == 336, "diffuse offset");
HOST_STATIC_ASSERT(offsetof(ShadingSample, specular) == 344, "specular offset");
HOST_STATIC_ASSERT(offsetof(ShadingSample, roughness) == 376, "roughness offset");
HOST_STATIC_ASSERT(offsetof(ShadingSample, illuminate) == 384, "illuminate offset");
HOST_STATIC_ASSERT(sizeof(ShadingSample) == 392, "sample record size");

#endif
