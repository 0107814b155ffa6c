// The module as the host first sees it: the descriptor, the server table, startup and
// shutdown, activation of both servers, and the loader's refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "host/module_descriptor.h"
#include "host/shader_handler.h"
#include "test_support.h"

namespace {

using testsupport::modulePath;

// The check here is EXPECT because an ASSERT returns without a value and so cannot stand in a
// function that returns a pointer. A failed open therefore still hands back null, and each caller
// must ASSERT the result before using it.
std::unique_ptr<hostsim::ModuleFile> openModule() {
    std::string error;
    auto module = hostsim::ModuleFile::open(modulePath(), error);
    EXPECT_TRUE(module) << error;
    return module;
}

// Lookups that record which one the module called, so tests can tell which is kept.
int lookupCallsA = 0;
int lookupCallsB = 0;
// The callback receives no context argument, so its calls can only be counted in a global. Counts
// carry over from one test to the next, and a test must zero them just before the call it
// measures.
void* HOST_CALL lookupA(const char*, int32_t) {
    ++lookupCallsA;
    return nullptr;
}
void* HOST_CALL lookupB(const char*, int32_t) {
    ++lookupCallsB;
    return nullptr;
}

TEST(Descriptor, HoldsTheFixedValues) {
    auto module = openModule();
    ASSERT_TRUE(module);
    const ModuleDescriptor& d = module->descriptor();
    // The loader tests below show that a file with another sync word is refused.
    EXPECT_EQ(d.syncWord, 0x04121994u);
    EXPECT_EQ(d.descriptorVersion, 2u);
    EXPECT_EQ(d.machineCode, 0x300u);
    EXPECT_NE(d.startup, nullptr);
    EXPECT_NE(d.shutdown, nullptr);
}

TEST(Descriptor, StartupAlwaysReturnsFour) {
    auto module = openModule();
    ASSERT_TRUE(module);
    // The token is compared as an integer because 4 is not the address of an object; it must be
    // handed back to shutdown and never dereferenced.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(module->startupToken()), 4u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(module->descriptor().startup()), 4u);
    module->descriptor().shutdown(module->startupToken());
}

TEST(Descriptor, ServerTableHasTwoRowsThenTerminator) {
    auto module = openModule();
    ASSERT_TRUE(module);
    const ServerRecord* rows = module->descriptor().servers;
    ASSERT_NE(rows, nullptr);
    EXPECT_STREQ(rows[0].className, "ShaderHandler");
    EXPECT_STREQ(rows[0].serverName, "korvanthisel");
    EXPECT_NE(rows[0].activate, nullptr);
    EXPECT_STREQ(rows[1].className, "ShaderInterface");
    EXPECT_STREQ(rows[1].serverName, "korvanthisel");
    EXPECT_NE(rows[1].activate, nullptr);
    // The rows need separate functions because the servers answer differently: version 3, for
    // example, is refused by the first and accepted by the second.
    EXPECT_NE(rows[0].activate, rows[1].activate);
    // Both rows share one name text.
    EXPECT_EQ(rows[0].serverName, rows[1].serverName);
    EXPECT_EQ(rows[2].className, nullptr);
    EXPECT_EQ(rows[2].serverName, nullptr);
    EXPECT_EQ(rows[2].activate, nullptr);
}

// A table whose every byte is a known pattern, so untouched slots can be recognised.
struct PatternedTable {
    ShaderHandlerTable table;
    // Guard bytes right behind the table: a module that writes one slot too many changes these
    // instead of unrelated memory.
    unsigned char after[16];

    PatternedTable() { std::memset(this, 0xA5, sizeof(*this)); }
    // The index counts from 0 in pointer-sized steps, so index 10 is byte 80 with 8-byte pointers,
    // which is the describe slot. Comparing raw bytes avoids reading the pattern as a function
    // pointer.
    bool slotUntouched(std::size_t index) const {
        unsigned char expected[sizeof(void*)];
        std::memset(expected, 0xA5, sizeof(expected));
        return std::memcmp(reinterpret_cast<const unsigned char*>(&table) + index * sizeof(void*),
                           expected, sizeof(void*)) == 0;
    }
    bool tailUntouched() const {
        for (unsigned char byte : after) {
            if (byte != 0xA5) {
                return false;
            }
        }
        return true;
    }
};

TEST(Activation, RefusesUnsupportedVersionsWithoutTouchingAnything) {
    auto module = openModule();
    ASSERT_TRUE(module);
    const ServerRecord* server = module->findServer("ShaderHandler", "korvanthisel");
    ASSERT_NE(server, nullptr);

    // Keep lookupA as the module's lookup, then try to replace it with refused versions.
    ShaderHandlerTable good{};
    ASSERT_EQ(server->activate(2, lookupA, &good, nullptr), 0);

    // The values sit on both sides of the accepted 1 and 2 and at the ends of the range. The
    // negatives -1 and -2 would slip through if the module dropped the sign.
    for (int32_t version : {0, 3, 4, 100, -1, -2, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE("version " + std::to_string(version));
        PatternedTable patterned;
        EXPECT_EQ(server->activate(version, lookupB, &patterned.table, nullptr), 1);
        for (std::size_t slot = 0; slot < 11; ++slot) {
            EXPECT_TRUE(patterned.slotUntouched(slot)) << "slot " << slot + 1;
        }
    }
    // The instance is created before the counters are zeroed, so a lookup made during creation
    // cannot be mistaken for the one newTime makes. One call to A and none to B then proves that
    // the refused activations left the stored lookup alone.
    ShaderInstanceHandle* instance = good.create(nullptr);
    ASSERT_NE(instance, nullptr);
    lookupCallsA = lookupCallsB = 0;
    // A null result means no error, even though the lookup found nothing: having no item service
    // is not a failure.
    EXPECT_EQ(good.newTime(instance, 0, 0.0), nullptr);
    EXPECT_EQ(lookupCallsA, 1);
    EXPECT_EQ(lookupCallsB, 0);
    good.destroy(instance);
}

TEST(Activation, VersionOneFillsTenSlotsAndVersionTwoEleven) {
    auto module = openModule();
    ASSERT_TRUE(module);
    const ServerRecord* server = module->findServer("ShaderHandler", "korvanthisel");
    ASSERT_NE(server, nullptr);

    for (int32_t version : {1, 2}) {
        SCOPED_TRACE("version " + std::to_string(version));
        PatternedTable patterned;
        ASSERT_EQ(server->activate(version, hostsim::hostLookup, &patterned.table, nullptr), 0);
        const ShaderHandlerTable& t = patterned.table;
        // Listed in slot order but read through the named members, so the loop checks each slot
        // both by position (its bytes changed) and by name (it is not null).
        void* const filled[] = {
            reinterpret_cast<void*>(t.create),   reinterpret_cast<void*>(t.destroy),
            reinterpret_cast<void*>(t.copy),     reinterpret_cast<void*>(t.load),
            reinterpret_cast<void*>(t.save),     reinterpret_cast<void*>(t.init),
            reinterpret_cast<void*>(t.cleanup),  reinterpret_cast<void*>(t.newTime),
            reinterpret_cast<void*>(t.evaluate), reinterpret_cast<void*>(t.flags)};
        for (std::size_t slot = 0; slot < 10; ++slot) {
            EXPECT_FALSE(patterned.slotUntouched(slot)) << "slot " << slot + 1;
            EXPECT_NE(filled[slot], nullptr) << "slot " << slot + 1;
        }
        if (version == 1) {
            // A version 1 caller may supply a table of only ten slots, where a write to index 10
            // would land past the end.
            EXPECT_TRUE(patterned.slotUntouched(10)) << "version 1 has no describe slot";
        } else {
            EXPECT_NE(t.describe, nullptr);
        }
        EXPECT_TRUE(patterned.tailUntouched());
    }
}

// The lookup belongs to the module, not to a table: after the second activation, functions taken
// from the first table use the new one too. The second call asks for version 1 to show that either
// accepted version replaces it.
TEST(Activation, SecondActivationReplacesTheLookup) {
    auto module = openModule();
    ASSERT_TRUE(module);
    const ServerRecord* server = module->findServer("ShaderHandler", "korvanthisel");
    ASSERT_NE(server, nullptr);
    ShaderHandlerTable first{};
    ShaderHandlerTable second{};
    ASSERT_EQ(server->activate(2, lookupA, &first, nullptr), 0);
    ASSERT_EQ(server->activate(1, lookupB, &second, nullptr), 0);

    ShaderInstanceHandle* instance = first.create(nullptr);
    ASSERT_NE(instance, nullptr);
    lookupCallsA = lookupCallsB = 0;
    EXPECT_EQ(first.newTime(instance, 1, 0.04), nullptr);
    EXPECT_EQ(lookupCallsA, 0);
    EXPECT_EQ(lookupCallsB, 1);
    first.destroy(instance);
}

// The list includes versions that the handler server refuses, such as 0 and 3, so a version check
// shared by both servers would fail here.
TEST(Activation, InterfaceServerAcceptsEveryVersionAndWritesNothing) {
    auto module = openModule();
    ASSERT_TRUE(module);
    const ServerRecord* server = module->findServer("ShaderInterface", "korvanthisel");
    ASSERT_NE(server, nullptr);
    for (int32_t version : {INT32_MIN, -1, 0, 1, 2, 3, 5, INT32_MAX}) {
        SCOPED_TRACE("version " + std::to_string(version));
        PatternedTable patterned;
        lookupCallsA = 0;
        EXPECT_EQ(server->activate(version, lookupA, &patterned.table, nullptr), 0);
        for (std::size_t slot = 0; slot < 11; ++slot) {
            EXPECT_TRUE(patterned.slotUntouched(slot)) << "slot " << slot + 1;
        }
        EXPECT_EQ(lookupCallsA, 0);
    }
    // Null arguments are not read either.
    EXPECT_EQ(server->activate(2, nullptr, nullptr, nullptr), 0);
}

// The loader's refusals: each names the file and what is wrong, and loads nothing.
struct LoaderCase {
    const char* name;
    std::string path;
    // Searched for as a substring, so the message may carry more text around it, such as the path
    // or the system's own reason.
    const char* expectedPhrase;
};

TEST(Loader, RefusesFilesThatAreNotModulesWithAClearError) {
    const std::string notALibrary = ::testing::TempDir() + "korvanthisel_not_a_library.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loader opens it.
    std::ofstream(notALibrary) << "this is not a shared library\n";

    const LoaderCase cases[] = {
        {"missing file", ::testing::TempDir() + "no_such_module_file", "cannot load module file"},
        {"not a library", notALibrary, "cannot load module file"},
        {"no descriptor", testsupport::fixturePath(KORVANTHISEL_FIXTURE_NO_DESCRIPTOR),
         "exports no _mod_descrip"},
        {"wrong sync word", testsupport::fixturePath(KORVANTHISEL_FIXTURE_BAD_SYNC),
         "sync word is 0x12345678, expected 0x04121994"},
    };
    for (const LoaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that text left by an earlier case cannot satisfy the
        // searches below.
        std::string error;
        auto module = hostsim::ModuleFile::open(c.path, error);
        EXPECT_FALSE(module);
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.expectedPhrase), std::string::npos) << error;
        // The message must stay on one line, even where it includes text from the system.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// Here the file itself loads, and the failure comes only when the server is looked up by name. The
// output must still hold no module afterwards, so a caller is not left with a half-activated
// shader.
TEST(Loader, ReportsAServerTheModuleDoesNotOffer) {
    hostsim::ActivatedShader shader;
    std::string error;
    EXPECT_FALSE(hostsim::activateShader(modulePath(), "someOtherShader", shader, error));
    EXPECT_NE(error.find("offers no ShaderHandler named 'someOtherShader'"), std::string::npos)
        << error;
    EXPECT_FALSE(shader.module);
}

} // namespace
