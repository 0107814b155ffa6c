// The stand-in host's scene and services: a list of lights, the "LW Item Info" service that
// walks them, the service lookup handed to activation, and the illuminate callback placed in
// every sample record.
#pragma once

#include <vector>

#include "host/shading_sample.h"

namespace hostsim {

struct Light {
    enum class Kind { Distant, Point };
    Kind kind = Kind::Distant;
    // Distant: the unit direction the light travels in. Point: unused.
    Vec3 direction{0.0, 0.0, 1.0};
    // Point: where the light sits. Distant: unused.
    Vec3 position{0.0, 0.0, 0.0};
    // Red, green and blue arriving at any lit point, before `intensity` scales them.
    Vec3 colour{1.0, 1.0, 1.0};
    // Scales every channel of `colour`; the light reports colour × intensity.
    double intensity = 1.0;
};

// The lights that the item service hands out, in order. Items are pointers into `lights`,
// so the list must not change while a scene is active.
struct Scene {
    std::vector<Light> lights;
};

// Makes `scene` the one the item service walks; null makes the scene empty. The scene must
// outlive its time as the active one.
void setActiveScene(const Scene* scene);

// What the lookup answers for "LW Item Info". Set to false to play a host that offers no such
// service (the lookup then answers null). On by default.
void setItemInfoOffered(bool offered);

// The host's service lookup: answers "LW Item Info" (any use mode) with the item service and
// every other name with null.
void* HOST_CALL hostLookup(const char* serviceName, int32_t useMode);

// The item service record itself.
const ItemInfoService& itemInfoService();

// Reports the light of `light` at `position`: a distant light's direction as it stands, a
// point light's unit direction from the light to the point; the colour times the intensity
// (with the default intensity of 1, the colour exactly as it stands).
int32_t HOST_CALL illuminate(ItemId light, const Vec3* position, Vec3* direction, Vec3* colour);

// The fields of a sample record that the shader reads, apart from the illuminate callback.
struct SampleFields {
    Vec3 position;
    Vec3 normal;
    Vec3 color;
    double luminous;
    double diffuse;
    double specular;
    double roughness;
};

// Writes `fields` into `record`, leaving every other byte of it as it is.
void writeFields(ShadingSample& record, const SampleFields& fields);

// A sample record with every host field zeroed, the given values filled in and the stand-in
// host's illuminate callback set.
ShadingSample makeSample(const SampleFields& fields);

} // namespace hostsim
