// The heap interposer on Windows. A DLL's calls into the C runtime go through its import
// address table, so the module's malloc, calloc, realloc and free are redirected here by
// rewriting those table entries in the loaded module; the test program's own allocations
// keep going straight to the C runtime. The module is loaded anew for every test, so the
// entries are rewritten on every call into this interface, before it looks at the counts.
#include "heap_interposer.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "test_support.h"

namespace {

constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

std::atomic<std::size_t> count{0};
std::atomic<bool> failing{false};
std::atomic<std::size_t> failIndex{kNever};
std::atomic<bool> failPersistent{false};
std::atomic<bool> refused{false};
std::atomic<std::size_t> inUse{0};

// Counts the allocation and says whether it is to fail.
bool refuse() {
    const std::size_t index = count.fetch_add(1, std::memory_order_relaxed);
    const std::size_t at = failIndex.load(std::memory_order_relaxed);
    const bool fails = failing.load(std::memory_order_relaxed) || index == at ||
                       (index > at && failPersistent.load(std::memory_order_relaxed));
    if (fails) {
        refused.store(true, std::memory_order_relaxed);
        errno = ENOMEM;
    }
    return fails;
}

void* handedOut(void* pointer) {
    if (pointer != nullptr) {
        inUse.fetch_add(1, std::memory_order_relaxed);
    }
    return pointer;
}

void* hookMalloc(std::size_t size) {
    return refuse() ? nullptr : handedOut(std::malloc(size));
}

void* hookCalloc(std::size_t n, std::size_t size) {
    return refuse() ? nullptr : handedOut(std::calloc(n, size));
}

// realloc of null is an allocation, realloc to size 0 a release; otherwise the block in use
// stays one block.
void* hookRealloc(void* pointer, std::size_t size) {
    if (refuse()) {
        return nullptr;
    }
    void* moved = std::realloc(pointer, size);
    if (pointer == nullptr) {
        return handedOut(moved);
    }
    if (size == 0 && moved == nullptr) {
        inUse.fetch_sub(1, std::memory_order_relaxed);
    }
    return moved;
}

void hookFree(void* pointer) {
    if (pointer != nullptr) {
        inUse.fetch_sub(1, std::memory_order_relaxed);
        std::free(pointer);
    }
}

// The replacement for an imported C runtime function, or null for one left alone.
void* replacementFor(const char* name) {
    if (std::strcmp(name, "malloc") == 0) {
        return reinterpret_cast<void*>(&hookMalloc);
    }
    if (std::strcmp(name, "calloc") == 0) {
        return reinterpret_cast<void*>(&hookCalloc);
    }
    if (std::strcmp(name, "realloc") == 0) {
        return reinterpret_cast<void*>(&hookRealloc);
    }
    if (std::strcmp(name, "free") == 0) {
        return reinterpret_cast<void*>(&hookFree);
    }
    return nullptr;
}

// Points the loaded module's imports of the allocator at the hooks. Entries already pointing
// there are left as they are; a module that is not loaded is left alone.
void redirectModuleImports() {
    std::string name = testsupport::modulePath();
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    HMODULE module = GetModuleHandleA(name.c_str());
    if (module == nullptr) {
        return;
    }
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        return;
    }
    for (auto* dll =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         dll->Name != 0; ++dll) {
        if (dll->OriginalFirstThunk == 0) {
            continue;
        }
        const auto* names =
            reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            void* replacement = replacementFor(reinterpret_cast<const char*>(byName->Name));
            const auto target = reinterpret_cast<ULONG_PTR>(replacement);
            if (replacement == nullptr || slots->u1.Function == target) {
                continue;
            }
            DWORD previous = 0;
            if (VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE,
                               &previous)) {
                slots->u1.Function = target;
                VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), previous,
                               &previous);
            }
        }
    }
}

} // namespace

namespace heap {
std::size_t allocations() {
    redirectModuleImports();
    return count.load();
}
void reset() {
    redirectModuleImports();
    count.store(0);
}
void setFailing(bool value) {
    redirectModuleImports();
    if (value) {
        refused.store(false);
    }
    failing.store(value);
}
void failAt(std::size_t index, bool persistent) {
    redirectModuleImports();
    refused.store(false);
    failPersistent.store(persistent);
    count.store(0);
    failIndex.store(index);
}
void disarm() {
    failIndex.store(kNever);
    failPersistent.store(false);
}
bool refusedAny() {
    return refused.load();
}
std::size_t blocksInUse() {
    redirectModuleImports();
    return inUse.load();
}
} // namespace heap
