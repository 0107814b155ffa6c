/* The shader handler table: the operations the host calls on shader instances.
 *
 * The table is owned by the host and filled by the module's "ShaderHandler" activation. A
 * version-2 table has all eleven slots; a version-1 table ends after `flags`, so the module
 * writes nothing into `describe` for it. Instances are opaque to the host: it receives them
 * from `create` and passes them back to every other operation. An error text is a
 * NUL-terminated message owned by the module; null means success. */
#ifndef KORVANTHISEL_HOST_SHADER_HANDLER_H
#define KORVANTHISEL_HOST_SHADER_HANDLER_H

#include <stddef.h>
#include <stdint.h>

#include "host_abi.h"
#include "shading_sample.h"

/* Plug-in class names of the two servers a shader offers. */
#define SHADER_HANDLER_CLASS "ShaderHandler"
#define SHADER_INTERFACE_CLASS "ShaderInterface"

/* Handler-table versions a host may offer. */
#define SHADER_HANDLER_VERSION_1 1
#define SHADER_HANDLER_VERSION_2 2

typedef void ShaderInstanceHandle;

/* Makes a new instance. On failure returns null and stores an error text through `error`
 * (when `error` is not null); on success leaves `*error` untouched. */
typedef ShaderInstanceHandle*(HOST_CALL ShaderCreateFunc)(const char** error);
/* Gives the instance back; the last call on it. A null instance is ignored. */
typedef void(HOST_CALL ShaderDestroyFunc)(ShaderInstanceHandle* instance);
/* Copies the whole of `first` over `second`. */
typedef const char*(HOST_CALL ShaderCopyFunc)(ShaderInstanceHandle* first,
                                              ShaderInstanceHandle* second);
/* Reads or writes the instance's saved state through the host's `state` handle. */
typedef const char*(HOST_CALL ShaderLoadFunc)(ShaderInstanceHandle* instance, const void* state);
typedef const char*(HOST_CALL ShaderSaveFunc)(ShaderInstanceHandle* instance, const void* state);
/* Called before a render pass starts (`init`) and after it ends (`cleanup`). */
typedef const char*(HOST_CALL ShaderInitFunc)(ShaderInstanceHandle* instance, int32_t mode);
typedef void(HOST_CALL ShaderCleanupFunc)(ShaderInstanceHandle* instance);
/* Called for each new time step, at least once before the first evaluation. */
typedef const char*(HOST_CALL ShaderNewTimeFunc)(ShaderInstanceHandle* instance, int32_t frame,
                                                 double time);
/* Shades one sample, reading and writing the host's record. */
typedef void(HOST_CALL ShaderEvaluateFunc)(ShaderInstanceHandle* instance, ShadingSample* sample);
/* Tells the host which parts of the sample record the shader works on. */
typedef uint32_t(HOST_CALL ShaderFlagsFunc)(ShaderInstanceHandle* instance);
/* Returns a short text naming the instance, valid until it is destroyed. */
typedef const char*(HOST_CALL ShaderDescribeFunc)(ShaderInstanceHandle* instance);

typedef struct ShaderHandlerTable {
    ShaderCreateFunc* create;     /* 1: first call on an instance */
    ShaderDestroyFunc* destroy;   /* 2: last call on an instance */
    ShaderCopyFunc* copy;         /* 3: any time between create and destroy */
    ShaderLoadFunc* load;         /* 4 */
    ShaderSaveFunc* save;         /* 5 */
    ShaderInitFunc* init;         /* 6 */
    ShaderCleanupFunc* cleanup;   /* 7 */
    ShaderNewTimeFunc* newTime;   /* 8: before the first evaluate, then at every time step */
    ShaderEvaluateFunc* evaluate; /* 9: once per shaded sample */
    ShaderFlagsFunc* flags;       /* 10 */
    ShaderDescribeFunc* describe; /* 11: version-2 tables only */
} ShaderHandlerTable;

/* Bytes a version-1 table has room for: everything up to and including `flags`. */
#define SHADER_HANDLER_TABLE_V1_SIZE offsetof(ShaderHandlerTable, describe)

HOST_STATIC_ASSERT(sizeof(ShaderHandlerTable) == 11 * sizeof(void*), "eleven slots");
#if HOST_TARGET_X86_32
HOST_STATIC_ASSERT(sizeof(ShaderHandlerTable) == 44, "handler table size on the 32-bit host");
#endif

#endif
