// Module-wide state: the host's service lookup and the item service it returned. Both are
// null when the library is loaded. They are atomics with relaxed ordering so that reading
// them during evaluation while another thread activates or starts a time step is not a data
// race; on the hosts' processors the loads and stores compile to plain moves.
#pragma once

#include <atomic>

#include "host/item_info.h"
#include "host/module_descriptor.h"

// Written by every successful "ShaderHandler" activation, read by newTime.
extern std::atomic<HostLookupFunc*> hostGlobal;

// Written by every newTime, null included; read by evaluation.
extern std::atomic<const ItemInfoService*> itemInfo;
