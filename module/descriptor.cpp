#include <cstdint>

#include "host/module_descriptor.h"
#include "host/shader_handler.h"
#include "module/handlers.h"
#include "module/module_state.h"

namespace {

// Both server rows point to this one text.
constexpr char kServerName[] = "korvanthisel";

// The token handed to the host at startup; it means nothing beyond not being null.
constexpr std::uintptr_t kStartupToken = 4;

} // namespace

extern "C" {

void* HOST_CALL moduleStartup(void) {
    return reinterpret_cast<void*>(kStartupToken);
}

void HOST_CALL moduleShutdown(void*) {}

// Fills the host's handler table for versions 1 and 2 and keeps its service lookup. Any
// other version is refused before anything is touched. A version-1 table has no describe
// slot, so nothing is written past flags.
int32_t HOST_CALL shaderActivate(int32_t version, HostLookupFunc* lookup, void* local, void*) {
    const int slots = SHADER_HANDLER_SLOT_COUNT(version);
    if (slots == 0) {
        return SERVER_ACTIVATE_BAD_VERSION;
    }
    auto* table = static_cast<ShaderHandlerTable*>(local);
    table->create = shaderCreate;
    table->destroy = shaderDestroy;
    table->copy = shaderCopy;
    table->load = shaderLoad;
    table->save = shaderSave;
    table->init = shaderInit;
    table->cleanup = shaderCleanup;
    table->newTime = shaderNewTime;
    table->evaluate = shaderEvaluate;
    table->flags = shaderFlags;
    if (slots >= SHADER_HANDLER_VERSION_2_SLOTS) {
        table->describe = shaderDescribe;
    }
    hostGlobal.store(lookup, std::memory_order_relaxed);
    return SERVER_ACTIVATE_OK;
}

// The shader has no options interface: every version is accepted and nothing is touched.
int32_t HOST_CALL shaderInterfaceActivate(int32_t, HostLookupFunc*, void*, void*) {
    return SERVER_ACTIVATE_OK;
}

const ServerRecord moduleServers[] = {
    {SHADER_HANDLER_CLASS, kServerName, shaderActivate},
    {SHADER_INTERFACE_CLASS, kServerName, shaderInterfaceActivate},
    {nullptr, nullptr, nullptr},
};

HOST_EXPORT extern const ModuleDescriptor _mod_descrip;
const ModuleDescriptor _mod_descrip = {
    .syncWord = MODULE_SYNC_WORD,
    .descriptorVersion = MODULE_DESCRIPTOR_VERSION,
    .machineCode = MODULE_MACHINE_CODE,
    .startup = moduleStartup,
    .shutdown = moduleShutdown,
    .servers = moduleServers,
};

} // extern "C"
