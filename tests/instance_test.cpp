// Instances and the handler operations other than evaluation, driven through the table the
// module filled.
#include <gtest/gtest.h>

#include <cstring>

#include "module/shader_instance.h"
#include "test_support.h"

namespace {

using testsupport::ShaderTest;

std::string bytesOf(const ShaderInstance* instance) {
    return std::string(reinterpret_cast<const char*>(instance), sizeof(ShaderInstance));
}

using InstanceTest = ShaderTest;

TEST_F(InstanceTest, FreshInstanceHasTheBuiltInParameters) {
    const char* error = "untouched";
    ShaderInstanceHandle* handle = shader.table.create(&error);
    ASSERT_NE(handle, nullptr);
    EXPECT_STREQ(error, "untouched") << "create must leave the error slot alone on success";
    const auto* instance = static_cast<const ShaderInstance*>(handle);
    EXPECT_EQ(instance->spareWeight, 0.1);
    EXPECT_EQ(instance->lambertShare, 0.5);
    EXPECT_EQ(instance->lobeWeight, 0.7);
    shader.table.destroy(handle);
}

TEST_F(InstanceTest, CopyOverwritesTheSecondWithTheFirstByteForByte) {
    ShaderInstance* a = create();
    ShaderInstance* b = create();
    ASSERT_TRUE(a && b);
    // Give every field of a distinct contents, description and layer depth included.
    a->spareWeight = 1.25;
    a->layerDepth = 42.0;
    std::memcpy(a->description, "source-description-text", SHADER_DESCRIPTION_SIZE);
    std::memset(b, 0x5A, sizeof(ShaderInstance));
    const std::string before = bytesOf(a);

    EXPECT_EQ(shader.table.copy(a, b), nullptr);
    EXPECT_EQ(bytesOf(b), before);
    EXPECT_EQ(bytesOf(a), before);

    EXPECT_EQ(shader.table.copy(a, a), nullptr);
    EXPECT_EQ(bytesOf(a), before);
}

TEST_F(InstanceTest, OperationsWithoutSettingsReturnNullAndChangeNothing) {
    ShaderInstance* instance = create();
    ASSERT_NE(instance, nullptr);
    // Every byte set, so the comparison reads no storage the heap left undefined.
    instance->layerDepth = 3.0;
    std::memset(instance->description, 'd', SHADER_DESCRIPTION_SIZE);
    const std::string before = bytesOf(instance);
    int state = 7;
    EXPECT_EQ(shader.table.load(instance, &state), nullptr);
    EXPECT_EQ(shader.table.save(instance, &state), nullptr);
    EXPECT_EQ(shader.table.init(instance, 0), nullptr);
    EXPECT_EQ(shader.table.init(instance, 1), nullptr);
    shader.table.cleanup(instance);
    EXPECT_EQ(shader.table.flags(instance), 16u);
    EXPECT_EQ(state, 7);
    EXPECT_EQ(bytesOf(instance), before);
}

TEST_F(InstanceTest, DescribePointsIntoTheInstanceItWasGiven) {
    ShaderInstance* first = create();
    ShaderInstance* second = create();
    ASSERT_TRUE(first && second);
    std::memset(first->description, 'x', SHADER_DESCRIPTION_SIZE);
    const char* text = shader.table.describe(first);
    EXPECT_EQ(text, first->description);
    EXPECT_STREQ(text, "korvanthisel");
    EXPECT_EQ(first->description[12], '\0');
    EXPECT_EQ(first->description[13], 'x') << "nothing past the terminator is written";
    EXPECT_EQ(shader.table.describe(second), second->description);
    EXPECT_EQ(first->lambertShare, 0.5);
}

TEST_F(InstanceTest, DestroyOfNullDoesNothing) {
    shader.table.destroy(nullptr);
}

TEST_F(InstanceTest, NewTimeWithoutTheServiceLeavesNoLightsAndNoError) {
    ShaderInstance* instance = create();
    ASSERT_NE(instance, nullptr);
    scene.lights.push_back(hostsim::Light{});
    scene.lights.back().direction = Vec3{0.0, -1.0, 0.0};

    hostsim::setItemInfoOffered(false);
    EXPECT_EQ(shader.table.newTime(instance, 2, 0.08), nullptr);
    ShadingSample sample =
        hostsim::makeSample({{0, 0, 0}, {0, 1, 0}, {1, 1, 1}, 0.5, 1.0, 1.0, 0.5});
    shader.table.evaluate(instance, &sample);
    EXPECT_EQ(sample.color.x, 0.0);
    EXPECT_EQ(sample.color.y, 0.0);
    EXPECT_EQ(sample.color.z, 0.0);

    // The next time step looks the service up afresh.
    hostsim::setItemInfoOffered(true);
    EXPECT_EQ(shader.table.newTime(instance, 3, 0.12), nullptr);
    sample = hostsim::makeSample({{0, 0, 0}, {0, 1, 0}, {1, 1, 1}, 0.5, 1.0, 1.0, 0.5});
    shader.table.evaluate(instance, &sample);
    EXPECT_GT(sample.color.x, 0.0);
}

// A freshly loaded module has no lookup until activated: a new time step then reports no
// error and leaves the scene without lights.
TEST(InstanceBeforeActivation, NewTimeReportsNoErrorAndFindsNoService) {
    std::string error;
    auto module = hostsim::ModuleFile::open(testsupport::modulePath(), error);
    ASSERT_TRUE(module) << error;
    const ServerRecord* server = module->findServer("ShaderHandler", "korvanthisel");
    ASSERT_NE(server, nullptr);

    // The operations are reached only through activation; activating with a null lookup
    // leaves the module without one, as it is before any activation.
    ShaderHandlerTable table{};
    ASSERT_EQ(server->activate(2, nullptr, &table, nullptr), 0);
    ShaderInstanceHandle* instance = table.create(nullptr);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(table.newTime(instance, 0, 0.0), nullptr);

    hostsim::Scene scene;
    scene.lights.push_back(hostsim::Light{});
    scene.lights.back().direction = Vec3{0.0, -1.0, 0.0};
    const hostsim::ActiveScene active(scene);
    ShadingSample sample =
        hostsim::makeSample({{0, 0, 0}, {0, 1, 0}, {1, 1, 1}, 0.5, 1.0, 1.0, 0.5});
    table.evaluate(instance, &sample);
    EXPECT_EQ(sample.color.x, 0.0);
    EXPECT_EQ(sample.luminous, 1.0);
    table.destroy(instance);
}

} // namespace
