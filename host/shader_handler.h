/* The shader handler table: the operations the host calls on shader instances.
 *
 * The table is owned by the host and filled by the module's "ShaderHandler" activation; once
 * activation has returned SERVER_ACTIVATE_OK, every slot the table's version has is set and
 * none is null. A version-2 table has all eleven slots; a version-1 table ends after `flags`,
 * so the module writes nothing into `describe` for it.
 *
 * Instances are opaque to the host: it receives one from `create`, passes it back to every
 * other operation, and gives it up with `destroy`. An error text is a NUL-terminated message
 * owned by the module, valid while the module is loaded; null means success.
 *
 * The order of calls, per instance:
 *   create, then any of copy, load, save, init, cleanup, newTime, flags and describe,
 *   newTime at least once before the first evaluate, evaluate for each shaded sample,
 *   and destroy last.
 *
 * Threads. The host may call the operations from any of its threads. Apart from evaluate, it
 * calls no two operations on one instance at the same time. Evaluate may run on many threads
 * at once, on separate instances and on one shared instance alike: the module keeps its
 * working values local, allocates nothing and takes no lock while evaluating. What evaluate
 * reads besides the instance is module-wide and is replaced only by newTime, which the host
 * calls between frames, never while an evaluation is running.
 *
 * Each slot's thread rule begins with one of these tags, so that the rules can be searched for:
 *   [any-thread]           any one thread; calls on separate instances may run at once
 *   [instance-serial]      any one thread, while no other operation runs on the instance
 *   [no-evaluate-running]  any one thread, while no evaluate of any instance is running
 *   [concurrent]           any number of threads at once, on one instance or on several */
#ifndef KORVANTHISEL_HOST_SHADER_HANDLER_H
#define KORVANTHISEL_HOST_SHADER_HANDLER_H

#include <stddef.h>
#include <stdint.h>

#include "host_abi.h"
#include "shading_sample.h"

/* Plug-in class names of the two servers a shader offers. */
#define SHADER_HANDLER_CLASS "ShaderHandler"
#define SHADER_INTERFACE_CLASS "ShaderInterface"

/* Handler-table versions the module accepts, and how many slots a table of each has: a
 * version-1 table ends after `flags`, a version-2 table has `describe` too. Any other version
 * is refused, and its slot count is 0. */
#define SHADER_HANDLER_VERSION_1 1
#define SHADER_HANDLER_VERSION_2 2
#define SHADER_HANDLER_VERSION_1_SLOTS 10
#define SHADER_HANDLER_VERSION_2_SLOTS 11
#define SHADER_HANDLER_SLOT_COUNT(version)                                                         \
    ((version) == SHADER_HANDLER_VERSION_1   ? SHADER_HANDLER_VERSION_1_SLOTS                      \
     : (version) == SHADER_HANDLER_VERSION_2 ? SHADER_HANDLER_VERSION_2_SLOTS                      \
                                             : 0)

/* What `flags` answers: the shader writes the sample's colour. */
#define SHADER_FLAG_COLOR 16u

typedef void ShaderInstanceHandle;

/* Makes a new instance, owned by the host from now until it hands it to `destroy`.
 * On failure returns null and stores an error text through `error` (when `error` is not
 * null); on success leaves `*error` untouched.
 * When: before any other operation on the instance it makes.
 * Threads: [any-thread] creations of separate instances may run at once. */
typedef ShaderInstanceHandle*(HOST_CALL ShaderCreateFunc)(const char** error);

/* Gives the instance back; it is not to be used again. A null instance is ignored.
 * When: the last call on an instance, once every other call on it has returned.
 * Threads: [instance-serial] */
typedef void(HOST_CALL ShaderDestroyFunc)(ShaderInstanceHandle* instance);

/* Copies the whole of `first` over `second`; the two may be the same instance. Returns an
 * error text, null on success.
 * When: at any time between create and destroy of both.
 * Threads: [instance-serial] on both instances. */
typedef const char*(HOST_CALL ShaderCopyFunc)(ShaderInstanceHandle* first,
                                              ShaderInstanceHandle* second);

/* Reads (`load`) or writes (`save`) the instance's saved state through the host's `state`
 * handle, which is owned by the host and valid during the call only. Return an error text,
 * null on success.
 * When: at any time between create and destroy.
 * Threads: [instance-serial] */
typedef const char*(HOST_CALL ShaderLoadFunc)(ShaderInstanceHandle* instance, const void* state);
typedef const char*(HOST_CALL ShaderSaveFunc)(ShaderInstanceHandle* instance, const void* state);

/* Prepares the instance for a render pass in the host's `mode` (`init`), and lets it go after
 * the pass (`cleanup`). `init` returns an error text, null on success.
 * When: before a render pass starts and after it has ended.
 * Threads: [instance-serial] */
typedef const char*(HOST_CALL ShaderInitFunc)(ShaderInstanceHandle* instance, int32_t mode);
typedef void(HOST_CALL ShaderCleanupFunc)(ShaderInstanceHandle* instance);

/* Starts a new time step; `frame` and `time` are the host's, for this step. The module looks
 * up the services evaluation needs afresh, through the lookup of the latest activation, and
 * keeps them, for every instance, until the next call. Returns an error text, null on
 * success.
 * When: at least once before the first evaluate, then between frames.
 * Threads: [no-evaluate-running] */
typedef const char*(HOST_CALL ShaderNewTimeFunc)(ShaderInstanceHandle* instance, int32_t frame,
                                                 double time);

/* Shades one sample: reads the host's `sample` record, queries the lights through it, and
 * writes the shaded colour and levels back into it (shading_sample.h says which fields).
 * `sample` is owned by the host and valid during the call only; each running evaluate has
 * a record of its own.
 * When: once per shaded sample, after the first newTime.
 * Threads: [concurrent] on separate instances or on one shared instance. */
typedef void(HOST_CALL ShaderEvaluateFunc)(ShaderInstanceHandle* instance, ShadingSample* sample);

/* Returns SHADER_FLAG_COLOR: the parts of the sample record the shader works on.
 * When: at any time between create and destroy.
 * Threads: [instance-serial] */
typedef uint32_t(HOST_CALL ShaderFlagsFunc)(ShaderInstanceHandle* instance);

/* Returns a short NUL-terminated text naming the instance. The text lives in the instance and
 * stays valid until it is destroyed.
 * When: at any time between create and destroy; only through a version-2 table.
 * Threads: [instance-serial] */
typedef const char*(HOST_CALL ShaderDescribeFunc)(ShaderInstanceHandle* instance);

typedef struct ShaderHandlerTable {
    ShaderCreateFunc* create;     /* 1: first call on an instance */
    ShaderDestroyFunc* destroy;   /* 2: last call on an instance */
    ShaderCopyFunc* copy;         /* 3: between create and destroy */
    ShaderLoadFunc* load;         /* 4: between create and destroy */
    ShaderSaveFunc* save;         /* 5: between create and destroy */
    ShaderInitFunc* init;         /* 6: before a render pass */
    ShaderCleanupFunc* cleanup;   /* 7: after a render pass */
    ShaderNewTimeFunc* newTime;   /* 8: before the first evaluate, then between frames */
    ShaderEvaluateFunc* evaluate; /* 9: once per shaded sample, on many threads at once */
    ShaderFlagsFunc* flags;       /* 10: between create and destroy */
    ShaderDescribeFunc* describe; /* 11: version-2 tables only; between create and destroy */
} ShaderHandlerTable;

HOST_STATIC_ASSERT(sizeof(ShaderHandlerTable) == SHADER_HANDLER_VERSION_2_SLOTS * sizeof(void*),
                   "a version-2 table's slots");
HOST_STATIC_ASSERT(offsetof(ShaderHandlerTable, describe) ==
                       SHADER_HANDLER_VERSION_1_SLOTS * sizeof(void*),
                   "a version-1 table ends before describe");
#if HOST_TARGET_X86_32
HOST_STATIC_ASSERT(sizeof(ShaderHandlerTable) == 44, "handler table size on the 32-bit host");
#endif

#endif
