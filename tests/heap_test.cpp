// The module and the heap: running out of memory in create, every allocation the module
// makes failing in turn, and evaluation allocating nothing. This suite runs in its own
// process, whose heap is interposed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "checking/bit_compare.h"
#include "checking/heap_interposer.h"
#include "checking/sample_text.h"
#include "checking/steps.h"
#include "reference/oracle.h"
#include "test_support.h"
#include "worked_sample.h"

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
    std::vector<testsupport::LightSample> lights;
    for (int i = 0; i < 16; ++i) {
        lights.push_back({{0.0, -0.96, 0.28}, {1.0, 0.5, 0.25}});
    }
    testsupport::fillScene(scene, lights);
    ShadingSample record = testsupport::recordOf(testsupport::kWorkedSample);

    heap::reset();
    for (int i = 0; i < 1000; ++i) {
        ShadingSample sample = record;
        shader.table.evaluate(instance, &sample);
    }
    EXPECT_EQ(heap::allocations(), 0u);
}

// What the host does with an instance over its life, one handler operation after another,
// as it would across a render: create, a time step, describe, copies, the operations without
// settings, evaluation, destroy. It makes no allocation of its own, so that the only ones
// made while it runs are the module's.
struct Session {
    bool created = false;
    const char* error = nullptr;
    bool operationsAnswered = false; // every later operation gave its documented answer
    std::size_t blocksLeft = 0;      // blocks in use afterwards, less those before
};

Session hostSession(const ShaderHandlerTable& table) {
    Session out;
    const std::size_t blocksBefore = heap::blocksInUse();
    ShaderInstanceHandle* instance = table.create(&out.error);
    out.created = instance != nullptr;
    if (out.created) {
        bool ok = table.newTime(instance, 0, 0.0) == nullptr;
        const char* text = table.describe(instance);
        ok = ok && text != nullptr && std::strcmp(text, "korvanthisel") == 0;
        ok = ok && table.copy(instance, instance) == nullptr;
        ok = ok && table.load(instance, nullptr) == nullptr;
        ok = ok && table.save(instance, nullptr) == nullptr;
        ok = ok && table.init(instance, 0) == nullptr;
        ok = ok && table.flags(instance) == 16u;
        ShadingSample sample = testsupport::recordOf(testsupport::kWorkedSample);
        table.evaluate(instance, &sample);
        ok = ok && sample.luminous == 1.0 && sample.color.x > 0.0;
        table.cleanup(instance);
        table.destroy(instance);
        out.operationsAnswered = ok;
    }
    out.blocksLeft = heap::blocksInUse() - blocksBefore;
    return out;
}

// Every allocation the module makes in a host session fails in turn: first only that one,
// then it and every one after it. Each failure must show as create's report with a null
// instance, leave no block behind, and the next session must succeed once the heap
// recovers. The walk ends at the first index the session no longer reaches.
TEST_F(HeapTest, EveryAllocationFailsInTurnOnceAndPersistently) {
    testsupport::fillScene(scene, {testsupport::kWorkedLight});

    heap::reset();
    const Session plain = hostSession(shader.table);
    const std::size_t allocationsPerSession = heap::allocations();
    ASSERT_TRUE(plain.created && plain.operationsAnswered);
    EXPECT_EQ(plain.blocksLeft, 0u);
    EXPECT_EQ(allocationsPerSession, 1u) << "one instance record, nothing else";

    for (const bool persistent : {false, true}) {
        for (std::size_t index = 0;; ++index) {
            SCOPED_TRACE(std::string(persistent ? "persistent" : "single") +
                         " failure of allocation " + std::to_string(index));
            heap::failAt(index, persistent);
            const Session failed = hostSession(shader.table);
            const bool refused = heap::refusedAny();
            heap::disarm();
            EXPECT_EQ(failed.blocksLeft, 0u) << "a block was left behind";
            if (!refused) {
                EXPECT_TRUE(failed.created && failed.operationsAnswered);
                EXPECT_EQ(index, allocationsPerSession);
                break;
            }
            EXPECT_FALSE(failed.created);
            ASSERT_NE(failed.error, nullptr);
            EXPECT_STREQ(failed.error, "No memory for new korvanthisel shader.");

            // The heap has recovered: the next session goes through.
            const Session recovered = hostSession(shader.table);
            EXPECT_TRUE(recovered.created && recovered.operationsAnswered);
            EXPECT_EQ(recovered.error, nullptr);
            EXPECT_EQ(recovered.blocksLeft, 0u);
        }
    }
}

// Module loading, activation and every handler operation but create make no allocation of
// the module's own; the loader's are counted apart, outside the module's calls.
TEST(HeapModuleCalls, OnlyCreateAllocates) {
    std::string error;
    hostsim::ActivatedShader shader;
    ASSERT_TRUE(hostsim::activateShader(testsupport::modulePath(), "korvanthisel", shader, error))
        << error;
    const ServerRecord* server = shader.module->findServer("ShaderHandler", "korvanthisel");
    ASSERT_NE(server, nullptr);
    ShaderHandlerTable table{};

    heap::reset();
    shader.module->descriptor().shutdown(shader.module->descriptor().startup());
    EXPECT_EQ(server->activate(2, hostsim::hostLookup, &table, nullptr), 0);
    EXPECT_EQ(heap::allocations(), 0u);

    ShaderInstanceHandle* instance = table.create(nullptr);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(heap::allocations(), 1u);
    heap::reset();
    ShaderInstanceHandle* other = table.create(nullptr);
    ASSERT_NE(other, nullptr);
    heap::reset();
    EXPECT_EQ(table.newTime(instance, 1, 0.04), nullptr);
    EXPECT_NE(table.describe(instance), nullptr);
    EXPECT_EQ(table.copy(instance, other), nullptr);
    table.flags(instance);
    table.destroy(other);
    table.destroy(instance);
    EXPECT_EQ(heap::allocations(), 0u);
}

} // namespace
