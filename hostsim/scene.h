// The stand-in host's scene and services: lights, the "LW Item Info" service that walks the
// lights of the scene active on the calling thread, the service lookup handed to activation,
// and the illuminate callback placed in every sample record.
//
// Several scenes may be active at once, each on threads of its own: an item carries its scene,
// so only `first` asks which scene the calling thread has active.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "host/shading_sample.h"

namespace hostsim {

struct Light {
    enum class Kind { Distant, Point, Spot };
    Kind kind = Kind::Distant;
    // Distant: the unit direction the light travels in. Spot: the axis the spot points along
    // (any length but zero). Point: unused.
    Vec3 direction{0.0, 0.0, 1.0};
    // Point and Spot: where the light sits. Distant: unused.
    Vec3 position{0.0, 0.0, 0.0};
    // Red, green and blue arriving at any lit point, before `intensity` scales them.
    Vec3 colour{1.0, 1.0, 1.0};
    // Scales every channel of `colour`; the light reports colour × intensity, and with an
    // intensity of exactly 1 the colour's own bits.
    double intensity = 1.0;
    // Point and Spot: colour × intensity ÷ the squared distance from the light to the queried
    // point. Off, the light is as bright at any distance.
    bool inverseSquare = false;
    // Spot, in radians: the half-angle of the full-strength cone around `direction`.
    double coneAngle = 0.5;
    // Spot, in radians: the width of the soft edge beyond the cone, over which the light falls
    // from full strength to nothing along a smoothstep; 0 for a hard edge.
    double coneEdge = 0.1;
};

struct Scene;

// What an item of the stand-in host points at: a light of a scene, and the item after it, so
// that the walk costs the host no search.
struct LightItem {
    std::uint64_t tag;     // kLightItemTag; tells the service's items from any other pointer
    const Scene* scene;    // the scene whose list holds the light
    const Light* light;    // the light itself
    const LightItem* next; // the next light's item; null for the last
};

inline constexpr std::uint64_t kLightItemTag = 0x6b76746c69676874u;

// A scene's lights, in the order the item service hands them out, kept as a list of lights
// with one item per light beside it. Items stay valid until the list next grows past its
// capacity; an item past the end of a list that shrank is no light's. The list must not
// change while an evaluation walks it.
class LightList {
  public:
    LightList() = default;
    LightList(const LightList& other) : lights_(other.lights_) { syncItems(); }
    LightList& operator=(const LightList& other);
    LightList& operator=(const std::vector<Light>& lights);
    LightList& operator=(std::initializer_list<Light> lights);

    operator const std::vector<Light>&() const { return lights_; }
    const std::vector<Light>& list() const { return lights_; }

    std::size_t size() const { return lights_.size(); }
    bool empty() const { return lights_.empty(); }
    Light& operator[](std::size_t i) { return lights_[i]; }
    const Light& operator[](std::size_t i) const { return lights_[i]; }
    Light& at(std::size_t i) { return lights_.at(i); }
    const Light& at(std::size_t i) const { return lights_.at(i); }
    Light& back() { return lights_.back(); }
    const Light& back() const { return lights_.back(); }
    Light* data() { return lights_.data(); }
    const Light* data() const { return lights_.data(); }
    std::vector<Light>::iterator begin() { return lights_.begin(); }
    std::vector<Light>::iterator end() { return lights_.end(); }
    std::vector<Light>::const_iterator begin() const { return lights_.begin(); }
    std::vector<Light>::const_iterator end() const { return lights_.end(); }

    void push_back(const Light& light);
    void resize(std::size_t count);
    void clear();
    void reserve(std::size_t count);

    // The item of light `i`, or null past the end.
    ItemId item(std::size_t i) const;

  private:
    friend struct Scene;
    void setScene(const Scene* scene);
    void syncItems();

    std::vector<Light> lights_;
    std::vector<LightItem> items_;
    const Scene* scene_ = nullptr;
};

// Asked by illuminate whether anything stands between the queried point and the light.
// `from` is the point handed to illuminate, `towardsLight` the unit direction from it to the
// light (the reverse of the direction illuminate reports), `distance` the distance to the
// light: infinity for a distant light. Returns true when the light is blocked. Called on the
// evaluating thread, possibly on many threads at once, with `context` as it was set.
struct ShadowQuery {
    bool (*blocked)(const void* context, const Vec3& from, const Vec3& towardsLight,
                    double distance) = nullptr;
    const void* context = nullptr;
};

// The lights the item service hands out, and what casts their shadows. A scene may be copied;
// the copy's items are its own.
struct Scene {
    Scene() { lights.setScene(this); }
    Scene(const Scene& other) : lights(other.lights), shadows(other.shadows) {
        lights.setScene(this);
    }
    Scene& operator=(const Scene& other) {
        lights = other.lights;
        shadows = other.shadows;
        return *this;
    }

    LightList lights;
    // Without `blocked`, no light is ever blocked.
    ShadowQuery shadows;
};

// Makes `scene` the one the item service's `first` walks on the calling thread while the
// guard lives, and the previous one again after; null stands for a scene without lights.
// Guards nest. The scene must outlive the guard.
class ActiveScene {
  public:
    explicit ActiveScene(const Scene* scene);
    explicit ActiveScene(const Scene& scene) : ActiveScene(&scene) {}
    ~ActiveScene();
    ActiveScene(const ActiveScene&) = delete;
    ActiveScene& operator=(const ActiveScene&) = delete;

  private:
    const Scene* previous_;
};

// The scene active on the calling thread, or null.
const Scene* activeScene();

// What the lookup answers for "LW Item Info" on the calling thread. Set to false to play a host
// that offers no such service (the lookup then answers null). On by default.
void setItemInfoOffered(bool offered);

// The host's service lookup: answers "LW Item Info" (any use mode) with the item service and
// every other name with null.
void* HOST_CALL hostLookup(const char* serviceName, int32_t useMode);

// The item service record itself. `first(ITEM_TYPE_LIGHT, null)` gives the first light of the
// scene active on the calling thread; `next` follows an item to its own scene. Any other type,
// a non-null item to `first`, a null item, or an item of another host (a pointer to at least
// eight readable bytes that do not hold this service's tag) answer null.
const ItemInfoService& itemInfoService();

// The light `light` sends to `point` before any shadow: a distant light's direction as it
// stands; a point or spot light's unit direction from the light to the point (zero at the
// light itself); the colour times the intensity (with the default intensity of 1, the colour
// bit for bit as it stands), divided by the squared distance with `inverseSquare`, and for a spot
// scaled by its cone: (0, 0, 0) outside the cone and its edge.
void lightAt(const Light& light, const Vec3& point, Vec3& direction, Vec3& colour);

// The light behind an item of this service, or null for any other item.
const Light* lightOf(ItemId item);

// Reports the light of item `light` at `position` as lightAt does, asking the item's scene's
// shadow query, when it has one, from `position` towards the light: a blocked light keeps its
// direction and reports the colour (0, 0, 0). An item answered null by `next` writes
// direction and colour zero.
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
