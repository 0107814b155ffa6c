/* Vec3: three doubles, as the host lays out positions, directions, normals and colours
 * (red, green, blue in x, y, z). The operations on it live with the shading code.
 *
 * A Vec3 is a plain value: whoever holds the storage owns it. Where the host's records or
 * callbacks pass a pointer to one, the pointer is valid for that call only. */
#ifndef KORVANTHISEL_HOST_VEC3_H
#define KORVANTHISEL_HOST_VEC3_H

#include "host_abi.h"

typedef struct Vec3 {
    double x;
    double y;
    double z;
} Vec3;

HOST_STATIC_ASSERT(sizeof(Vec3) == 24, "Vec3 is three packed doubles");

#endif
