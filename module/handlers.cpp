#include "module/handlers.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "module/module_state.h"
#include "module/shader_instance.h"
#include "shading/creation_parameters.h"
#include "shading/fp_environment.h"
#include "shading/sample_evaluation.h"

namespace {

constexpr char kNoMemory[] = "No memory for new korvanthisel shader.";
constexpr char kDescription[] = "korvanthisel";
static_assert(sizeof(kDescription) <= SHADER_DESCRIPTION_SIZE);

// Evaluation stores the layer depth atomically, as one aligned move.
static_assert(alignof(ShaderInstance) >= std::atomic_ref<double>::required_alignment);

ShaderInstance* asInstance(ShaderInstanceHandle* handle) {
    return static_cast<ShaderInstance*>(handle);
}

} // namespace

std::atomic<HostLookupFunc*> hostGlobal{nullptr};
std::atomic<const ItemInfoService*> itemInfo{nullptr};

extern "C" {

// Takes one instance from the heap and gives it the built-in parameters. Layer depth and
// description stay as the heap gave them: evaluation and describe write them before use.
ShaderInstanceHandle* HOST_CALL shaderCreate(const char** error) {
    auto* instance = static_cast<ShaderInstance*>(std::malloc(sizeof(ShaderInstance)));
    if (instance == nullptr) {
        if (error != nullptr) {
            *error = kNoMemory;
        }
        return nullptr;
    }
    instance->spareWeight = kCreationSpareWeight;
    instance->lambertShare = kCreationLambertShare;
    instance->lobeWeight = kCreationLobeWeight;
    return instance;
}

void HOST_CALL shaderDestroy(ShaderInstanceHandle* instance) {
    std::free(instance);
}

// Copies the whole record of the first instance over the second; memmove, so that copying
// an instance onto itself is well defined and changes nothing.
const char* HOST_CALL shaderCopy(ShaderInstanceHandle* first, ShaderInstanceHandle* second) {
    std::memmove(second, first, sizeof(ShaderInstance));
    return nullptr;
}

// The shader keeps no settings: nothing is loaded or saved, and a render pass needs no set-up.
const char* HOST_CALL shaderLoad(ShaderInstanceHandle*, const void*) {
    return nullptr;
}
const char* HOST_CALL shaderSave(ShaderInstanceHandle*, const void*) {
    return nullptr;
}
const char* HOST_CALL shaderInit(ShaderInstanceHandle*, int32_t) {
    return nullptr;
}
void HOST_CALL shaderCleanup(ShaderInstanceHandle*) {}

// Fetches the item service afresh for the new time step and keeps whatever the host answers,
// null included. Without a lookup (no activation has stored one) there is no service to ask
// for, and the scene is left without one.
const char* HOST_CALL shaderNewTime(ShaderInstanceHandle*, int32_t, double) {
    HostLookupFunc* lookup = hostGlobal.load(std::memory_order_relaxed);
    const void* service =
        lookup != nullptr ? lookup(ITEM_INFO_SERVICE_NAME, ITEM_INFO_USE_MODE) : nullptr;
    itemInfo.store(static_cast<const ItemInfoService*>(service), std::memory_order_relaxed);
    return nullptr;
}

// Evaluation runs in the module's own floating-point environment (shading/fp_environment.h),
// and the host's comes back on return.
void HOST_CALL shaderEvaluate(ShaderInstanceHandle* instance, ShadingSample* sample) {
    const FpEnvironmentGuard environment;
    ShaderInstance& shader = *asInstance(instance);
    shadeSample({shader.lambertShare, shader.lobeWeight}, shader.layerDepth, *sample,
                itemInfo.load(std::memory_order_relaxed));
}

uint32_t HOST_CALL shaderFlags(ShaderInstanceHandle*) {
    return SHADER_FLAG_COLOR;
}

const char* HOST_CALL shaderDescribe(ShaderInstanceHandle* instance) {
    char* description = asInstance(instance)->description;
    std::memcpy(description, kDescription, sizeof(kDescription));
    return description;
}

} // extern "C"
