// The heap interposer on Windows: a DLL reaches the C runtime through its import address
// table, so the loaded module's entries are pointed here, anew on every call since each test
// loads the module afresh; the program's own allocations go straight to the runtime.
#include "checking/heap_interposer.h"
#include "checking/heap_policy.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "checking/module_path.h"

namespace {

using heap::policy::handedOut;
using heap::policy::refuse;

void* hookMalloc(std::size_t size) {
    return refuse() ? nullptr : handedOut(std::malloc(size));
}

void* hookCalloc(std::size_t n, std::size_t size) {
    return refuse() ? nullptr : handedOut(std::calloc(n, size));
}

void* runtimeRealloc(void* pointer, std::size_t size) {
    return std::realloc(pointer, size);
}
void runtimeFree(void* pointer) {
    std::free(pointer);
}

void* hookRealloc(void* pointer, std::size_t size) {
    return heap::policy::reallocTracked(pointer, size, runtimeRealloc);
}

void hookFree(void* pointer) {
    heap::policy::freeTracked(pointer, runtimeFree);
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

// The module is loaded anew for every test, so its entries are rewritten before every look
// at the counts.
void heap::policy::prepare() {
    redirectModuleImports();
}
