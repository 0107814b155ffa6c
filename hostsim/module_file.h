// The stand-in host's loader: maps a module file, reads its descriptor, starts it up, finds
// servers and activates them, as the rendering host does.
#pragma once

#include <memory>
#include <string>

#include "host/module_descriptor.h"
#include "host/shader_handler.h"

namespace hostsim {

// A loaded module file. Startup has been called once it exists; shutdown is called and the
// library unmapped when it is destroyed.
class ModuleFile {
  public:
    // Loads the module file at `path`. On failure returns null and sets `error` to a one-line
    // message naming the file and what is wrong with it; nothing is left loaded.
    static std::unique_ptr<ModuleFile> open(const std::string& path, std::string& error);

    // Takes a module linked into this program, reached through its descriptor, as if it had
    // been loaded from a file called `name`: the descriptor is checked and startup called as
    // for open; nothing is unmapped at the end. For targets without a shared-library loader.
    static std::unique_ptr<ModuleFile> fromDescriptor(const ModuleDescriptor* descriptor,
                                                      const std::string& name, std::string& error);

    ~ModuleFile();
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;

    // The file the module was loaded from, or the name it was given.
    const std::string& path() const { return path_; }
    const ModuleDescriptor& descriptor() const { return *descriptor_; }
    void* startupToken() const { return token_; }

    // The server row with this class and name, or null when the module offers none.
    const ServerRecord* findServer(const char* className, const char* serverName) const;

  private:
    ModuleFile(std::string path, void* library, const ModuleDescriptor* descriptor);

    std::string path_;
    void* library_;
    const ModuleDescriptor* descriptor_;
    void* token_ = nullptr;
};

// A module's shader, activated with a handler table of the given version through the
// stand-in host's service lookup.
struct ActivatedShader {
    std::unique_ptr<ModuleFile> module;
    ShaderHandlerTable table{};
};

// Loads `path`, finds the "ShaderHandler" server named `serverName` and activates it with a
// version-2 table and `lookup` (by default the stand-in host's own). On failure returns false
// with a one-line message in `error`.
bool activateShader(const std::string& path, const char* serverName, ActivatedShader& shader,
                    std::string& error, HostLookupFunc* lookup = nullptr);

// The same for a module already open (or null, when opening failed with `error` set).
bool activateShader(std::unique_ptr<ModuleFile> module, const char* serverName,
                    ActivatedShader& shader, std::string& error, HostLookupFunc* lookup = nullptr);

} // namespace hostsim
