// Shared test scaffolding: where the built module file is, and a fixture that loads it
// through the stand-in host and activates its shader as the host does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "checking/module_path.h"
#include "hostsim/module_file.h"
#include "hostsim/scene.h"
#include "module/shader_instance.h"

namespace testsupport {

// A fixture module file built beside the tests, by its file name: in $KORVANTHISEL_FIXTURE_DIR
// when set, else where this build made it.
inline std::string fixturePath(const char* name) {
    return pathFromEnvironment("KORVANTHISEL_FIXTURE_DIR", KORVANTHISEL_FIXTURE_DIR) + "/" + name;
}

// Loads the module, activates "ShaderHandler" with a version-2 table and makes `scene` the
// one active on the test's thread; a thread of the test's own activates it for itself. Instances
// made through create() have had their first time step, and are destroyed at tear-down. A fixture
// that plays a host of its own passes that host's lookup; by default the stand-in host's lookup is
// used.
class ShaderTest : public ::testing::Test {
  protected:
    explicit ShaderTest(HostLookupFunc* lookup = nullptr) : lookup_(lookup) {}

    void SetUp() override {
        hostsim::setItemInfoOffered(true);
        active_.emplace(scene);
        std::string error;
        ASSERT_TRUE(hostsim::activateShader(modulePath(), "korvanthisel", shader, error, lookup_))
            << error;
    }

    void TearDown() override {
        for (ShaderInstanceHandle* instance : instances_) {
            shader.table.destroy(instance);
        }
        instances_.clear();
        shader.module.reset();
        active_.reset();
    }

    ShaderInstance* create() {
        const char* error = nullptr;
        ShaderInstanceHandle* instance = shader.table.create(&error);
        EXPECT_NE(instance, nullptr) << (error != nullptr ? error : "");
        if (instance != nullptr) {
            instances_.push_back(instance);
            EXPECT_EQ(shader.table.newTime(instance, 0, 0.0), nullptr);
        }
        return static_cast<ShaderInstance*>(instance);
    }

    hostsim::ActivatedShader shader;
    hostsim::Scene scene;

  private:
    HostLookupFunc* lookup_;
    std::optional<hostsim::ActiveScene> active_;
    std::vector<ShaderInstanceHandle*> instances_;
};

} // namespace testsupport
