// The module and the heap: running out of memory in create, and evaluation allocating
// nothing. This suite runs in its own process, whose heap is interposed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heap_interposer.h"
#include "reference_model.h"
#include "sample_cases.h"
#include "test_support.h"

namespace {

using HeapTest = testsupport::ShaderTest;

TEST_F(HeapTest, CreateReportsRunningOutOfMemoryWithANullInstance) {
    const char* error = nullptr;
    heap::setFailing(true);
    ShaderInstanceHandle* instance = shader.table.create(&error);
    heap::setFailing(false);
    EXPECT_EQ(instance, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "No memory for new korvanthisel shader.");

    // The text lives as long as the module: the same address again on the next failure.
    const char* again = nullptr;
    heap::setFailing(true);
    EXPECT_EQ(shader.table.create(&again), nullptr);
    heap::setFailing(false);
    EXPECT_EQ(again, error);

    // Once the heap recovers, create succeeds and leaves the error slot alone.
    const char* untouched = "untouched";
    instance = shader.table.create(&untouched);
    ASSERT_NE(instance, nullptr);
    EXPECT_STREQ(untouched, "untouched");
    shader.table.destroy(instance);
}

TEST_F(HeapTest, CreateWithoutAnErrorSlotStillFailsCleanly) {
    heap::setFailing(true);
    ShaderInstanceHandle* instance = shader.table.create(nullptr);
    heap::setFailing(false);
    EXPECT_EQ(instance, nullptr);
}

TEST_F(HeapTest, EvaluationMakesNoHeapAllocation) {
    ShaderInstance* instance = create();
    ASSERT_NE(instance, nullptr);
    std::vector<reference::LightSample> lights;
    for (int i = 0; i < 16; ++i) {
        lights.push_back({{0.0, -0.96, 0.28}, {1.0, 0.5, 0.25}});
    }
    testsupport::fillScene(scene, lights);
    ShadingSample record =
        hostsim::makeSample({0, 0, 0}, {0, 1, 0}, {0.8, 0.6, 0.4}, 0.5, 1.0, 1.0, 0.5);

    heap::reset();
    for (int i = 0; i < 1000; ++i) {
        ShadingSample sample = record;
        shader.table.evaluate(instance, &sample);
    }
    EXPECT_EQ(heap::allocations(), 0u);
}

} // namespace
