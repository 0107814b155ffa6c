// Shared test scaffolding: where the built module file is, and a fixture that loads it
// through the stand-in host and activates its shader as the host does.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/shader_instance.h"
#include "hostsim/module_file.h"
#include "hostsim/scene.h"

namespace testsupport {

// The module file under test: $KORVANTHISEL_MODULE when set, else the one this build made.
inline std::string modulePath() {
    if (const char* path = std::getenv("KORVANTHISEL_MODULE"); path != nullptr && *path != '\0') {
        return path;
    }
    return KORVANTHISEL_MODULE_PATH;
}

// A fixture module file built beside the tests, by its file name.
inline std::string fixturePath(const char* name) {
    if (const char* dir = std::getenv("KORVANTHISEL_FIXTURE_DIR"); dir != nullptr && *dir != '\0') {
        return std::string(dir) + "/" + name;
    }
    return std::string(KORVANTHISEL_FIXTURE_DIR) + "/" + name;
}

// Loads the module, activates "ShaderHandler" with a version-2 table and makes `scene` the
// active one. Instances made through create() have had their first time step, and are
// destroyed at tear-down. A fixture that plays a host of its own passes that host's lookup;
// by default the stand-in host's lookup is used.
class ShaderTest : public ::testing::Test {
  protected:
    explicit ShaderTest(HostLookupFunc* lookup = nullptr) : lookup_(lookup) {}

    void SetUp() override {
        hostsim::setItemInfoOffered(true);
        hostsim::setActiveScene(&scene);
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
        hostsim::setActiveScene(nullptr);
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
    std::vector<ShaderInstanceHandle*> instances_;
};

} // namespace testsupport
