/*
 * Plays the host's side of a render with one process-wide active scene, held as an atomic pointer.
 * The lookup hands out the item service, whose first and next calls walk that scene's lights, and
 * each item obtained is passed to the illuminate callback. A scene must be made active before the
 * walk, while illuminate works from the item alone.
 */
#include "hostsim/scene.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace hostsim {

namespace {

std::atomic<const Scene*> activeScene{nullptr};
std::atomic<bool> itemInfoOffered{true};

// An index past the end gives null, which is how a walk ends: with three lights, index 3 is null.
const Light* lightAt(const Scene* scene, std::size_t index) {
    if (scene == nullptr || index >= scene->lights.size()) {
        return nullptr;
    }
    return &scene->lights[index];
}

// Only top-level lights exist here, so another type or a non-null item yields an empty sequence.
ItemId HOST_CALL firstItem(int32_t type, ItemId item) {
    if (type != ITEM_TYPE_LIGHT || item != nullptr) {
        return nullptr;
    }
    return const_cast<Light*>(lightAt(activeScene.load(), 0));
}

ItemId HOST_CALL nextItem(ItemId item) {
    const Scene* scene = activeScene.load();
    if (scene == nullptr || item == nullptr || scene->lights.empty()) {
        return nullptr;
    }
    const auto* light = static_cast<const Light*>(item);
    const Light* begin = scene->lights.data();
    // An item outside the active list ends the walk instead of producing a bogus index. Within it,
    // the item's distance from the start gives the next index: light 1 of three leads to light 2,
    // and light 2 to null.
    if (light < begin || light >= begin + scene->lights.size()) {
        return nullptr;
    }
    return const_cast<Light*>(lightAt(scene, static_cast<std::size_t>(light - begin) + 1));
}

const ItemInfoService kItemInfo{firstItem, nextItem};

} // namespace

void setActiveScene(const Scene* scene) {
    activeScene.store(scene);
}

void setItemInfoOffered(bool offered) {
    itemInfoOffered.store(offered);
}

void* HOST_CALL hostLookup(const char* serviceName, int32_t) {
    if (serviceName != nullptr && std::strcmp(serviceName, ITEM_INFO_SERVICE_NAME) == 0 &&
        itemInfoOffered.load()) {
        return const_cast<ItemInfoService*>(&kItemInfo);
    }
    return nullptr;
}

const ItemInfoService& itemInfoService() {
    return kItemInfo;
}

int32_t HOST_CALL illuminate(ItemId item, const Vec3* position, Vec3* direction, Vec3* colour) {
    const auto* light = static_cast<const Light*>(item);
    *colour = Vec3{light->colour.x * light->intensity, light->colour.y * light->intensity,
                   light->colour.z * light->intensity};
    if (light->kind == Light::Kind::Distant) {
        *direction = light->direction;
        return 1;
    }
    Vec3 d{position->x - light->position.x, position->y - light->position.y,
           position->z - light->position.z};
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A point exactly at the light has no direction; skipping the division leaves a zero vector
    // instead of not-a-numbers. Otherwise an offset of (0, 3, 4) has length 5 and becomes (0, 0.6,
    // 0.8).
    if (length > 0.0) {
        d = Vec3{d.x / length, d.y / length, d.z / length};
    }
    *direction = d;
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
    // Zeroing comes first, since it would wipe the fields and callback set below.
    std::memset(&sample, 0, sizeof(sample));
    writeFields(sample, fields);
    sample.illuminate = illuminate;
    return sample;
}

} // namespace hostsim
