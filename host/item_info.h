/* The host's scene-item service, returned by the service lookup for "LW Item Info".
 *
 * Owned by the host for as long as the module is loaded; the module keeps the pointer and
 * calls only the first two slots. The host's record has further slots after these, which
 * the module never reads. */
#ifndef KORVANTHISEL_HOST_ITEM_INFO_H
#define KORVANTHISEL_HOST_ITEM_INFO_H

#include <stdint.h>

#include "host_abi.h"

/* Name under which the service is looked up, with use mode 0. */
#define ITEM_INFO_SERVICE_NAME "LW Item Info"

/* Item type passed to `first` to walk the scene's lights. */
#define ITEM_TYPE_LIGHT 1

/* An opaque, pointer-sized item identifier; null means "no item". The module only tests it
 * against null and hands it back to the host. */
typedef void* ItemId;

/* Returns the first item of `type` after `item` (the module passes null to start at the
 * beginning), or null when there is none. Called from evaluation, once per sample. */
typedef ItemId(HOST_CALL ItemFirstFunc)(int32_t type, ItemId item);

/* Returns the item that follows `item` in the sequence `first` started, or null at its end.
 * Called from evaluation after each light has been queried. */
typedef ItemId(HOST_CALL ItemNextFunc)(ItemId item);

typedef struct ItemInfoService {
    ItemFirstFunc* first; /* slot 1: start of a sequence of items; never null */
    ItemNextFunc* next;   /* slot 2: the following item; never null */
} ItemInfoService;

#endif
