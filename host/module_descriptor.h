/* The module descriptor and its server table: how the host finds its way into a module.
 *
 * The module exports exactly one data symbol, `_mod_descrip`, of type ModuleDescriptor. The
 * host reads it right after mapping the library. The descriptor, the server table and the
 * texts it points to are constant, owned by the module, and live as long as the library stays
 * loaded. Loading and unloading the library run no code of the module's own.
 *
 * The order of calls the host keeps, and the module relies on:
 *   1. startup, once, right after the descriptor is read;
 *   2. a server's activate, before the host makes any use of that server, and again whenever
 *      the host wants to;
 *   3. the operations the activation handed over (for a shader: shader_handler.h);
 *   4. shutdown, once, after the last of those operations has returned; then the unload. */
#ifndef KORVANTHISEL_HOST_MODULE_DESCRIPTOR_H
#define KORVANTHISEL_HOST_MODULE_DESCRIPTOR_H

#include <stdint.h>

#include "host_abi.h"

/* Name of the exported descriptor symbol. */
#define MODULE_DESCRIPTOR_SYMBOL "_mod_descrip"

/* Value of `syncWord`; a host refuses a module whose descriptor does not start with it. */
#define MODULE_SYNC_WORD 0x04121994u

/* Value of `descriptorVersion`: the layout of the descriptor below. */
#define MODULE_DESCRIPTOR_VERSION 2u

/* Value of `machineCode` the host expects of its modules. The module does not vary it with
 * the platform it is built for. */
#define MODULE_MACHINE_CODE 0x300u

/* Results of a server's activate. */
#define SERVER_ACTIVATE_OK 0          /* the server accepts the record and has filled it */
#define SERVER_ACTIVATE_BAD_VERSION 1 /* the server does not know that version of the record */

/* The host's service lookup. Returns the record of the named service, or null when the host
 * offers no such service; the record is owned by the host. `serviceName` is a NUL-terminated
 * text owned by the caller, read during the call only.
 * The lookup is handed to every activation and stays valid while the module is loaded. The
 * module calls it only from operations the host itself has called (for a shader: `newTime`),
 * on the thread the host called them on. */
typedef void*(HOST_CALL HostLookupFunc)(const char* serviceName, int32_t useMode);

/* Activates a server.
 * `version` is the version of the record the host offers in `local`; `lookup` is the host's
 * service lookup; `local` points to the host-owned record to fill (for "ShaderHandler", a
 * ShaderHandlerTable), which the module does not keep. The host may pass a fourth argument,
 * `serverData`, which modules read nothing from.
 * Returns SERVER_ACTIVATE_OK when the record is accepted and filled. On any other result the
 * record has not been written and the server is not to be used through it.
 * Called by the host each time it wants the server, first before it creates anything through
 * it; one activation at a time. An activation may run while other threads are inside
 * operations a previous activation handed over. */
typedef int32_t(HOST_CALL ServerActivateFunc)(int32_t version, HostLookupFunc* lookup, void* local,
                                              void* serverData);

/* Returns a non-null token that the host keeps and hands back to shutdown; the token means
 * nothing else.
 * Called once by the host right after reading the descriptor, before any activation. */
typedef void*(HOST_CALL ModuleStartupFunc)(void);

/* Ends the module's life with the token startup returned.
 * Called once by the host before it unloads the library, when no other call into the module
 * is running and none will follow. */
typedef void(HOST_CALL ModuleShutdownFunc)(void* token);

/* One row of the server table. The table ends with a row whose three pointers are null. The
 * host finds a server by comparing both texts. */
typedef struct ServerRecord {
    const char* className;        /* plug-in class, such as "ShaderHandler"; NUL-terminated */
    const char* serverName;       /* the name users see the server under; NUL-terminated */
    ServerActivateFunc* activate; /* see ServerActivateFunc */
} ServerRecord;

typedef struct ModuleDescriptor {
    uint32_t syncWord;            /* MODULE_SYNC_WORD */
    uint32_t descriptorVersion;   /* MODULE_DESCRIPTOR_VERSION */
    uint32_t machineCode;         /* MODULE_MACHINE_CODE */
    ModuleStartupFunc* startup;   /* never null */
    ModuleShutdownFunc* shutdown; /* never null */
    const ServerRecord* servers;  /* first row of the server table; never null */
} ModuleDescriptor;

#if HOST_TARGET_X86_32
HOST_STATIC_ASSERT(sizeof(ServerRecord) == 12, "server record size on the 32-bit host");
HOST_STATIC_ASSERT(sizeof(ModuleDescriptor) == 24, "descriptor size on the 32-bit host");
#endif

#endif
