#include "reference/oracle.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/shading_sample.h"
#include "hostsim/fp_control.h"
#include "module/shader_instance.h"
#include "reference/literal_steps.h"

namespace reference {

namespace {

// The lights of the evaluation under way on this thread. Item i is handed out as the
// address i + 1, which is never null and never dereferenced.
struct Walk {
    const LightSample* answers = nullptr;   // lights that answer as listed, or
    const hostsim::Light* lights = nullptr; // the stand-in host's lights
    std::size_t count = 0;
    Vec3 queried{0.0, 0.0, 0.0};
};

thread_local Walk walk;

ItemId itemAt(std::size_t index) {
    return index < walk.count ? reinterpret_cast<ItemId>(std::uintptr_t{index + 1}) : nullptr;
}

std::size_t indexOf(ItemId item) {
    return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(item) - 1);
}

ItemId HOST_CALL first(int32_t type, ItemId item) {
    return type == ITEM_TYPE_LIGHT && item == nullptr ? itemAt(0) : nullptr;
}

ItemId HOST_CALL next(ItemId item) {
    return itemAt(indexOf(item) + 1);
}

const ItemInfoService kItems{first, next};

int32_t HOST_CALL illuminate(ItemId item, const Vec3* position, Vec3* direction, Vec3* colour) {
    const std::size_t i = indexOf(item);
    walk.queried = *position;
    if (walk.answers != nullptr) {
        *direction = walk.answers[i].direction;
        *colour = walk.answers[i].colour;
        return 1;
    }
    hostsim::lightAt(walk.lights[i], *position, *direction, *colour);
    return 1;
}

Result run(const SampleInput& in, double a, double b) {
    ShaderInstance instance;
    std::memset(&instance, 0, sizeof(instance));
    instance.lambertShare = a;
    instance.lobeWeight = b;
    ShadingSample sample = hostsim::makeSample(in);
    sample.illuminate = illuminate;
    StandardLibm libm;
    {
        // The steps in the default floating-point state, on whatever thread they are checked.
        const hostsim::DefaultFpScope defaultState;
        shade(instance, sample, &kItems, libm);
    }
    const Result result{sample.color, instance.layerDepth, walk.queried};
    walk = Walk{};
    return result;
}

} // namespace

Result evaluate(const SampleInput& in, const std::vector<LightSample>& lights, double a, double b) {
    walk = Walk{};
    walk.answers = lights.data();
    walk.count = lights.size();
    return run(in, a, b);
}

Result evaluate(const SampleInput& in, const hostsim::Scene& scene, double a, double b) {
    walk = Walk{};
    walk.lights = scene.lights.data();
    walk.count = scene.lights.size();
    return run(in, a, b);
}

} // namespace reference
