/* The module descriptor and its server table: how the host finds its way into a module.
 *
 * The module exports exactly one data symbol, `_mod_descrip`, of type ModuleDescriptor. The
 * host reads it right after mapping the library; all of it is constant and lives as long as
 * the library stays loaded. */
#ifndef KORVANTHISEL_HOST_MODULE_DESCRIPTOR_H
#define KORVANTHISEL_HOST_MODULE_DESCRIPTOR_H

#include <stdint.h>

#include "host_abi.h"

/* Name of the exported descriptor symbol. */
#define MODULE_DESCRIPTOR_SYMBOL "_mod_descrip"

/* Value of `syncWord`; a host refuses a module whose descriptor does not start with it. */
#define MODULE_SYNC_WORD 0x04121994u

/* The host's service lookup. Returns the record of the named service, or null when the host
 * offers no such service. The record is owned by the host. The module calls it only from
 * operations the host itself has called. */
typedef void*(HOST_CALL HostLookupFunc)(const char* serviceName, int32_t useMode);

/* Activates a server. `version` is the version of the record the host offers in `local`;
 * `lookup` is the host's service lookup, valid while the module is loaded; `local` points to
 * the host-owned record to fill (for "ShaderHandler", a ShaderHandlerTable). The host may pass
 * a fourth argument, which modules read nothing from. Returns 0 when accepted. */
typedef int32_t(HOST_CALL ServerActivateFunc)(int32_t version, HostLookupFunc* lookup, void* local,
                                              void* serverData);

/* Called once by the host right after reading the descriptor. Returns a non-null token that
 * the host keeps and hands back to shutdown. */
typedef void*(HOST_CALL ModuleStartupFunc)(void);

/* Called once by the host before it unloads the library, with startup's token. */
typedef void(HOST_CALL ModuleShutdownFunc)(void* token);

/* One row of the server table. The table ends with a row whose three pointers are null. */
typedef struct ServerRecord {
    const char* className;        /* plug-in class, such as "ShaderHandler" */
    const char* serverName;       /* the name users see the server under */
    ServerActivateFunc* activate; /* called by the host each time it wants the server */
} ServerRecord;

typedef struct ModuleDescriptor {
    uint32_t syncWord;            /* MODULE_SYNC_WORD */
    uint32_t descriptorVersion;   /* 2 */
    uint32_t machineCode;         /* 0x300 */
    ModuleStartupFunc* startup;   /* never null */
    ModuleShutdownFunc* shutdown; /* never null */
    const ServerRecord* servers;  /* first row of the server table */
} ModuleDescriptor;

#if HOST_TARGET_X86_32
HOST_STATIC_ASSERT(sizeof(ServerRecord) == 12, "server record size on the 32-bit host");
HOST_STATIC_ASSERT(sizeof(ModuleDescriptor) == 24, "descriptor size on the 32-bit host");
#endif

#endif
