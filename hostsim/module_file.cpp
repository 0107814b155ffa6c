/*
 * Turns a path, or a descriptor already in the program, into a started module and then into a
 * filled handler table. Opening maps the library, looks up the descriptor symbol and checks it,
 * and only a descriptor that passes reaches the constructor, which calls startup. Activation then
 * takes ownership of the module, searches its server rows and lets the matching row fill the
 * table. A failure on the way puts a message in the caller's error string and drops the module,
 * which shuts it down if it had started. The platform differences stay inside three small
 * functions for opening, symbol lookup and closing.
 */
#include "hostsim/module_file.h"

#include <cstdio>
#include <cstring>

#include "hostsim/scene.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace hostsim {

namespace {

#if defined(_WIN32)
void* openLibrary(const std::string& path, std::string& why) {
    // Keep Windows from showing a dialog box for a file that is not a loadable library.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryA(path.c_str());
    // The error code is read before the error mode is put back, since a later system call may
    // overwrite it.
    const DWORD code = GetLastError();
    SetErrorMode(previous);
    if (library == nullptr) {
        char text[256] = {};
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       text, sizeof(text) - 1, nullptr);
        why = text;
        // System messages usually end in a line break, which would spoil the one-line error, so
        // trailing breaks and spaces are cut.
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ')) {
            why.pop_back();
        }
        // When the system has no text for the code, the zeroed buffer leaves this empty and the
        // number is reported instead.
        if (why.empty()) {
            why = "Windows error " + std::to_string(code);
        }
    }
    return reinterpret_cast<void*>(library);
}

void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}
#else
void* openLibrary(const std::string& path, std::string& why) {
    // A bare file name would make the loader search the library path; the host loads the
    // file it was given, so a name without a slash is taken relative to this folder.
    const std::string target = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes unresolved symbols fail here, where they can be reported, not at a later call
    // into the module; RTLD_LOCAL keeps its symbols from resolving references in libraries loaded
    // afterwards.
    void* library = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* text = dlerror();
        why = text != nullptr ? text : "unknown loader error";
    }
    return library;
}

void* findSymbol(void* library, const char* name) {
    return dlsym(library, name);
}

void closeLibrary(void* library) {
    dlclose(library);
}
#endif

// Pads to eight digits, so 0x1F becomes "0x0000001F"; with the terminator that is 11 characters,
// which fits the buffer.
std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(value));
    return text;
}

// Why `descriptor` is no usable module descriptor, or empty when it is one.
std::string descriptorFault(const std::string& path, const ModuleDescriptor* descriptor) {
    if (descriptor == nullptr) {
        return "'" + path + "' is not a plug-in module: it exports no " MODULE_DESCRIPTOR_SYMBOL;
    }
    // The sync word is compared before any other field is used, because a mismatch means the
    // remaining fields may not have the expected layout.
    if (descriptor->syncWord != MODULE_SYNC_WORD) {
        return "'" + path + "' is not a plug-in module for this host: its sync word is " +
               hex32(descriptor->syncWord) + ", expected " + hex32(MODULE_SYNC_WORD);
    }
    if (descriptor->startup == nullptr || descriptor->shutdown == nullptr ||
        descriptor->servers == nullptr) {
        return "'" + path + "' has an incomplete module descriptor";
    }
    return {};
}

} // namespace

// Startup is called through the descriptor without a check, so callers must have run
// descriptorFault first. The token is kept because shutdown takes it back.
ModuleFile::ModuleFile(std::string path, void* library, const ModuleDescriptor* descriptor)
    : path_(std::move(path)), library_(library), descriptor_(descriptor) {
    token_ = descriptor_->startup();
}

// Shutdown has to come before unmapping, as its code lives in the library. A null library marks a
// module linked into the program, which has nothing to unmap.
ModuleFile::~ModuleFile() {
    descriptor_->shutdown(token_);
    if (library_ != nullptr) {
        closeLibrary(library_);
    }
}

std::unique_ptr<ModuleFile> ModuleFile::open(const std::string& path, std::string& error) {
    std::string why;
    void* library = openLibrary(path, why);
    if (library == nullptr) {
        error = "cannot load module file '" + path + "': " + why;
        return nullptr;
    }
    const auto* descriptor =
        static_cast<const ModuleDescriptor*>(findSymbol(library, MODULE_DESCRIPTOR_SYMBOL));
    // No ModuleFile exists yet at this point, so the library is closed by hand, and neither
    // startup nor shutdown runs for a rejected file.
    if (std::string fault = descriptorFault(path, descriptor); !fault.empty()) {
        closeLibrary(library);
        error = std::move(fault);
        return nullptr;
    }
    return std::unique_ptr<ModuleFile>(new ModuleFile(path, library, descriptor));
}

std::unique_ptr<ModuleFile> ModuleFile::fromDescriptor(const ModuleDescriptor* descriptor,
                                                       const std::string& name,
                                                       std::string& error) {
    if (std::string fault = descriptorFault(name, descriptor); !fault.empty()) {
        error = std::move(fault);
        return nullptr;
    }
    return std::unique_ptr<ModuleFile>(new ModuleFile(name, nullptr, descriptor));
}

// Walks the rows up to the one whose class name is null, so the module's table must end with such
// a row. Rows without a server name are skipped, and the first match wins if there are duplicates.
const ServerRecord* ModuleFile::findServer(const char* className, const char* serverName) const {
    for (const ServerRecord* row = descriptor_->servers; row->className != nullptr; ++row) {
        if (std::strcmp(row->className, className) == 0 && row->serverName != nullptr &&
            std::strcmp(row->serverName, serverName) == 0) {
            return row;
        }
    }
    return nullptr;
}

bool activateShader(const std::string& path, const char* serverName, ActivatedShader& shader,
                    std::string& error, HostLookupFunc* lookup) {
    return activateShader(ModuleFile::open(path, error), serverName, shader, error, lookup);
}

bool activateShader(std::unique_ptr<ModuleFile> module, const char* serverName,
                    ActivatedShader& shader, std::string& error, HostLookupFunc* lookup) {
    // Assigning here destroys any module the caller's struct already held, shutting it down, even
    // when the new one is null. In the null case the error text from opening is left alone.
    shader.module = std::move(module);
    if (!shader.module) {
        return false;
    }
    const std::string& path = shader.module->path();
    const ServerRecord* server = shader.module->findServer(SHADER_HANDLER_CLASS, serverName);
    if (server == nullptr || server->activate == nullptr) {
        // The message is built before the reset because `path` refers to a string inside the
        // module.
        error = "'" + path + "' offers no " SHADER_HANDLER_CLASS " named '" + serverName + "'";
        shader.module.reset();
        return false;
    }
    // Cleared first so that a slot the module does not fill reads as null in the check below, not
    // as a leftover from an earlier activation.
    shader.table = ShaderHandlerTable{};
    const int32_t result = server->activate(
        SHADER_HANDLER_VERSION_2, lookup != nullptr ? lookup : hostLookup, &shader.table, nullptr);
    if (result != SERVER_ACTIVATE_OK) {
        error = "'" + path + "' refused activation of " SHADER_HANDLER_CLASS " version 2 (result " +
                std::to_string(result) + ")";
        shader.module.reset();
        return false;
    }
    // Only these four slots are demanded; a module may leave the others null and still activate.
    if (shader.table.create == nullptr || shader.table.destroy == nullptr ||
        shader.table.newTime == nullptr || shader.table.evaluate == nullptr) {
        error = "'" + path + "' left required handler slots empty";
        shader.module.reset();
        return false;
    }
    return true;
}

} // namespace hostsim
