/* The host's scene-item service, returned by the service lookup for "LW Item Info".
 *
 * The module looks the service up at every new time step (the handler table's `newTime`) and
 * keeps the pointer the host answers until the next one; evaluation then walks the scene's
 * lights through it. The record is owned by the host and must stay valid until the next time
 * step, or until the module is unloaded. The host's record has further slots after these two,
 * which the module never reads. */
#ifndef KORVANTHISEL_HOST_ITEM_INFO_H
#define KORVANTHISEL_HOST_ITEM_INFO_H

#include <stdint.h>

#include "host_abi.h"

/* Name under which the service is looked up. */
#define ITEM_INFO_SERVICE_NAME "LW Item Info"

/* Use mode passed to the lookup along with the name. */
#define ITEM_INFO_USE_MODE 0

/* Item type passed to `first` to walk the scene's lights. */
#define ITEM_TYPE_LIGHT 1

/* An opaque, pointer-sized item identifier owned by the host; null means "no item". The module
 * only tests it against null and hands it back to the host. */
typedef void* ItemId;

/* Returns the first item of `type`, or null when the scene has none. The module passes
 * ITEM_TYPE_LIGHT and a null `item`, and relies on the sequence that starts there being the
 * scene's lights.
 * Threads: [concurrent] called from evaluation, once per sample, on whatever thread
 * evaluates (the tags are those of shader_handler.h). */
typedef ItemId(HOST_CALL ItemFirstFunc)(int32_t type, ItemId item);

/* Returns the item that follows `item` in the sequence `first` started, or null at its end.
 * `item` is never null.
 * Threads: [concurrent] called from evaluation after each light has been queried, on the
 * evaluating thread. */
typedef ItemId(HOST_CALL ItemNextFunc)(ItemId item);

typedef struct ItemInfoService {
    ItemFirstFunc* first; /* slot 1: start of a sequence of items; never null */
    ItemNextFunc* next;   /* slot 2: the following item; never null */
} ItemInfoService;

#endif
