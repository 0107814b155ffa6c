/*
 * Plays the host's side of a shading call: it hands out a scene's lights one by one and works out
 * what each sends to a point. LightList keeps an array of linked, tagged items beside its lights,
 * and its length-changing methods and assignments bring those links up to date. A walk begins at
 * the scene that ActiveScene has set for the thread. From there each item carries its own light,
 * successor and scene, so nextItem and illuminate need no thread state.
 */
#include "hostsim/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace hostsim {

namespace {

// Per thread, so that hosts played on several threads do not see each other's scene or lookup.
thread_local const Scene* currentScene = nullptr;
thread_local bool itemInfoOffered = true;

// The record behind `item` when it is one of this service's, else null.
const LightItem* recordOf(ItemId item) {
    if (item == nullptr) {
        return nullptr;
    }
    // The tag is copied out as raw bytes because the pointer may not lead to a LightItem at all;
    // the cast happens only once the tag matches. Entries left over from a shrunk list carry tag 0
    // and so give null here.
    std::uint64_t tag = 0;
    std::memcpy(&tag, item, sizeof(tag));
    return tag == kLightItemTag ? static_cast<const LightItem*>(item) : nullptr;
}

ItemId HOST_CALL firstItem(int32_t type, ItemId item) {
    if (type != ITEM_TYPE_LIGHT || item != nullptr || currentScene == nullptr) {
        return nullptr;
    }
    // An empty list gives null for index 0, so a walk over a scene without lights ends before it
    // starts.
    return currentScene->lights.item(0);
}

ItemId HOST_CALL nextItem(ItemId item) {
    const LightItem* record = recordOf(item);
    if (record == nullptr) {
        return nullptr;
    }
    return const_cast<LightItem*>(record->next);
}

const ItemInfoService kItemInfo{firstItem, nextItem};

// How much of a spot's light reaches a point whose direction from the light is the unit `d`:
// 1 inside the cone, 0 beyond its edge, a smoothstep across the edge.
double spotFactor(const Light& light, const Vec3& d) {
    const Vec3& axis = light.direction;
    const double axisLength = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    const double cosine = (axis.x * d.x + axis.y * d.y + axis.z * d.z) / axisLength;
    // Rounding can push the cosine of two parallel directions just past 1, where acos gives
    // not-a-number; the clamp prevents that.
    const double angle = std::acos(std::clamp(cosine, -1.0, 1.0));
    if (angle <= light.coneAngle) {
        return 1.0;
    }
    const double outer = light.coneAngle + light.coneEdge;
    if (!(angle < outer)) {
        return 0.0; // also where the angle is not a number
    }
    // With a cone of 0.5 and an edge of 0.1, an angle of 0.575 gives t = 0.25 and a factor of
    // 0.0625 × 2.5 = 0.15625. A zero edge never reaches this division, as outer then equals the
    // cone angle and one of the tests above has returned.
    const double t = (outer - angle) / light.coneEdge;
    return t * t * (3.0 - 2.0 * t);
}

} // namespace

LightList& LightList::operator=(const LightList& other) {
    if (this != &other) {
        // Only the lights are copied: the other list's items point into its own storage and name
        // its own scene, so this list builds its own and keeps its scene_.
        lights_ = other.lights_;
        syncItems();
    }
    return *this;
}

LightList& LightList::operator=(const std::vector<Light>& lights) {
    lights_ = lights;
    syncItems();
    return *this;
}

LightList& LightList::operator=(std::initializer_list<Light> lights) {
    lights_.assign(lights);
    syncItems();
    return *this;
}

void LightList::push_back(const Light& light) {
    const Light* before = lights_.data();
    lights_.push_back(light);
    // Where no light moved, the new one's item is added without rebuilding the others.
    if (lights_.data() == before && items_.size() >= lights_.size()) {
        // Spare entries exist only after the list has shrunk: clear a list of three, and the next
        // push reuses items_[0].
        const std::size_t i = lights_.size() - 1;
        items_[i] = LightItem{kLightItemTag, scene_, &lights_[i], nullptr};
        if (i > 0) {
            items_[i - 1].next = &items_[i];
        }
        return;
    }
    syncItems();
}

void LightList::resize(std::size_t count) {
    lights_.resize(count);
    syncItems();
}

void LightList::clear() {
    lights_.clear();
    syncItems();
}

void LightList::reserve(std::size_t count) {
    lights_.reserve(count);
    syncItems();
}

ItemId LightList::item(std::size_t i) const {
    // The bound is the number of lights, since items_ may be longer.
    return i < lights_.size() ? const_cast<LightItem*>(&items_[i]) : nullptr;
}

void LightList::setScene(const Scene* scene) {
    scene_ = scene;
    // Each item stores the scene pointer that illuminate follows, so a new owner means rewriting
    // them all.
    items_.clear();
    syncItems();
}

void LightList::syncItems() {
    // Items past the end stay, untagged, so that an item of a shrunk list is no light's.
    const std::size_t n = lights_.size();
    if (items_.size() < n) {
        // Growing may move the entries, so it has to come before any of their addresses are taken
        // as links.
        items_.resize(n);
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // For two lights and three entries, the first links to the second, the second ends the
        // chain and the third is untagged.
        items_[i] = i < n ? LightItem{kLightItemTag, scene_, &lights_[i],
                                      i + 1 < n ? &items_[i + 1] : nullptr}
                          : LightItem{0, nullptr, nullptr, nullptr};
    }
}

ActiveScene::ActiveScene(const Scene* scene) : previous_(currentScene) {
    currentScene = scene;
}

ActiveScene::~ActiveScene() {
    // Guards must end in reverse order, on the thread that made them, for the right scene to
    // return.
    currentScene = previous_;
}

const Scene* activeScene() {
    return currentScene;
}

void setItemInfoOffered(bool offered) {
    itemInfoOffered = offered;
}

void* HOST_CALL hostLookup(const char* serviceName, int32_t) {
    if (serviceName != nullptr && std::strcmp(serviceName, ITEM_INFO_SERVICE_NAME) == 0 &&
        itemInfoOffered) {
        return const_cast<ItemInfoService*>(&kItemInfo);
    }
    return nullptr;
}

const ItemInfoService& itemInfoService() {
    return kItemInfo;
}

const Light* lightOf(ItemId item) {
    const LightItem* record = recordOf(item);
    return record != nullptr ? record->light : nullptr;
}

void lightAt(const Light& light, const Vec3& point, Vec3& direction, Vec3& colour) {
    // An intensity of 1 leaves the colour's bits alone, a signalling not-a-number included.
    colour = light.colour;
    if (light.intensity != 1.0) {
        colour = Vec3{colour.x * light.intensity, colour.y * light.intensity,
                      colour.z * light.intensity};
    }
    if (light.kind == Light::Kind::Distant) {
        direction = light.direction;
        return;
    }
    Vec3 d{point.x - light.position.x, point.y - light.position.y, point.z - light.position.z};
    const double squared = d.x * d.x + d.y * d.y + d.z * d.z;
    const double length = std::sqrt(squared);
    if (length > 0.0) {
        d = Vec3{d.x / length, d.y / length, d.z / length};
    }
    direction = d;
    if (light.inverseSquare) {
        // Uses the squared length taken before d was normalised: at distance 2 the colour falls to
        // a quarter.
        colour = Vec3{colour.x / squared, colour.y / squared, colour.z / squared};
    }
    if (light.kind == Light::Kind::Spot) {
        const double factor = spotFactor(light, d);
        if (factor == 0.0) {
            colour = Vec3{0.0, 0.0, 0.0};
        } else if (factor != 1.0) {
            colour = Vec3{colour.x * factor, colour.y * factor, colour.z * factor};
        }
    }
}

int32_t HOST_CALL illuminate(ItemId item, const Vec3* position, Vec3* direction, Vec3* colour) {
    const LightItem* record = recordOf(item);
    if (record == nullptr) {
        *direction = Vec3{0.0, 0.0, 0.0};
        *colour = Vec3{0.0, 0.0, 0.0};
        return 0;
    }
    // The item points at the stored light, so edits made in place through the list's accessors
    // show here without a rebuild.
    const Light& light = *record->light;
    lightAt(light, *position, *direction, *colour);
    const ShadowQuery& shadows = record->scene->shadows;
    if (shadows.blocked != nullptr) {
        // The shadow query looks from the point to the light, against the direction in which the
        // light travels.
        const Vec3 towards{-direction->x, -direction->y, -direction->z};
        double distance = std::numeric_limits<double>::infinity();
        if (light.kind != Light::Kind::Distant) {
            const Vec3 d{position->x - light.position.x, position->y - light.position.y,
                         position->z - light.position.z};
            distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        }
        if (shadows.blocked(shadows.context, *position, towards, distance)) {
            *colour = Vec3{0.0, 0.0, 0.0};
        }
    }
    return 1;
}

void writeFields(ShadingSample& record, const SampleFields& fields) {
    record.position = fields.position;
    record.normal = fields.normal;
    record.color = fields.color;
    record.luminous = fields.luminous;
    record.diffuse = fields.diffuse;
    record.specular = fields.specular;
    record.roughness = fields.roughness;
}

ShadingSample makeSample(const SampleFields& fields) {
    ShadingSample sample;
    // Clearing comes first, as it would wipe the fields and the callback set below.
    std::memset(&sample, 0, sizeof(sample));
    writeFields(sample, fields);
    sample.illuminate = illuminate;
    return sample;
}

} // namespace hostsim
