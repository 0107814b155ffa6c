// Evaluation from many threads at once, as a host renders, must give each sample its
// one-thread bits; under ThreadSanitizer it also shows that nothing is shared unguarded.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "checking/bit_compare.h"
#include "checking/sample_text.h"
#include "checking/steps.h"
#include "reference/oracle.h"
#include "sample_draw.h"
#include "start_gate.h"
#include "test_support.h"
#include "worked_sample.h"

namespace {

using testsupport::LightSample;
using testsupport::SampleInput;

using testsupport::kInf;
using testsupport::kNaN;

using testsupport::sameBits;
using testsupport::StartGate;

// What one sample gives when evaluated on a thread of its own.
struct Expected {
    Vec3 color;
    double layerDepth;
};

class ConcurrencyTest : public testsupport::ShaderTest {
  protected:
    void SetUp() override {
        testsupport::ShaderTest::SetUp();
        lights_ = {{{0, -0.96, 0.28}, {1, 1, 1}},
                   {{0.6, -0.8, 0}, {0.5, 0.25, 2}},
                   {{0, 0, -1}, {1, 0, 0}},
                   {{0, 0.6, 0.8}, {0.3, 0.3, 0.3}}};
        testsupport::fillScene(scene, lights_);
        samples_ = makeSamples();
        // The single-threaded results, from the module itself; they are the literal steps'.
        ShaderInstance* single = create();
        ASSERT_NE(single, nullptr);
        for (const SampleInput& in : samples_) {
            ShadingSample record = testsupport::recordOf(in);
            shader.table.evaluate(single, &record);
            expected_.push_back({record.color, single->layerDepth});
            const reference::Result steps = testsupport::steps(in, lights_);
            ASSERT_TRUE(testsupport::sameVec(record.color, steps.color))
                << testsupport::describe(in, lights_) << "\nmodule " << record.color << ", steps "
                << steps.color;
        }
    }

    // Ordinary samples and ones full of edge values, with layer depths that differ from one
    // sample to the next.
    static std::vector<SampleInput> makeSamples() {
        std::mt19937_64 rng(16);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const double edges[] = {0.0, -0.0, 1.0, kNaN, kInf, -kInf, 1e-310, 1e300};
        std::vector<SampleInput> out;
        for (int i = 0; i < 64; ++i) {
            SampleInput in{{u(rng), u(rng), u(rng)},
                           {u(rng) - 0.5, u(rng), u(rng) - 0.5},
                           {u(rng), u(rng), u(rng)},
                           u(rng),
                           u(rng),
                           u(rng),
                           u(rng) * 0.9 + 0.1};
            if (i % 4 == 3) {
                in.normal.x = edges[rng() % 8];
                in.luminous = edges[rng() % 8];
                in.roughness = edges[rng() % 8];
            }
            out.push_back(in);
        }
        return out;
    }

    // Evaluates every sample `rounds` times on `instance`; returns how many results differed
    // from the single-threaded ones, and describes the first in `first`. With `checkDepth`,
    // the instance's layer depth is checked too (only meaningful for an unshared instance).
    std::size_t evaluateAll(ShaderInstanceHandle* instance, int rounds, std::size_t offset,
                            bool checkDepth, std::string& first) const {
        std::size_t mismatches = 0;
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < samples_.size(); ++k) {
                const std::size_t i = (k + offset) % samples_.size();
                ShadingSample record = testsupport::recordOf(samples_[i]);
                shader.table.evaluate(instance, &record);
                const bool colourOk = sameBits(record.color, expected_[i].color);
                const bool depthOk =
                    !checkDepth || sameBits(static_cast<ShaderInstance*>(instance)->layerDepth,
                                            expected_[i].layerDepth);
                if (!colourOk || !depthOk) {
                    if (mismatches++ == 0) {
                        first = "sample " + std::to_string(i) + ": " +
                                testsupport::describe(samples_[i], lights_);
                    }
                }
            }
        }
        return mismatches;
    }

    std::vector<LightSample> lights_;
    std::vector<SampleInput> samples_;
    std::vector<Expected> expected_;
};

// Sixteen threads evaluate on instances of their own while the main thread keeps creating,
// copying, describing and destroying other instances.
TEST_F(ConcurrencyTest, ThreadsWithOwnInstancesMatchOneThreadBitForBit) {
    constexpr int kThreads = 16;
    constexpr int kRounds = 40;
    std::vector<std::size_t> mismatches(kThreads, 0);
    std::vector<std::string> firsts(kThreads);
    std::vector<char> created(kThreads, 0);
    StartGate start(kThreads + 1);
    std::atomic<int> running{kThreads};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const hostsim::ActiveScene active(scene);
            const auto slot = static_cast<std::size_t>(t);
            ShaderInstanceHandle* own = shader.table.create(nullptr);
            start.arriveAndWait();
            if (own != nullptr) {
                created[slot] = 1;
                mismatches[slot] = evaluateAll(own, kRounds, slot * 5, true, firsts[slot]);
                shader.table.destroy(own);
            }
            running.fetch_sub(1);
        });
    }

    // The main thread's churn of other instances: at least one round, even when every worker
    // is done before this thread gets to run again.
    start.arriveAndWait();
    std::size_t churned = 0;
    bool churnOk = true;
    do {
        const char* error = nullptr;
        ShaderInstanceHandle* a = shader.table.create(&error);
        ShaderInstanceHandle* b = shader.table.create(&error);
        if (a == nullptr || b == nullptr) {
            churnOk = false;
            shader.table.destroy(a);
            shader.table.destroy(b);
            break;
        }
        const char* text = shader.table.describe(a);
        churnOk = churnOk && std::string(text) == "korvanthisel";
        churnOk = churnOk && shader.table.copy(a, b) == nullptr;
        churnOk = churnOk && std::string(shader.table.describe(b)) == "korvanthisel";
        churnOk = churnOk && static_cast<ShaderInstance*>(b)->lobeWeight == 0.7;
        shader.table.destroy(a);
        shader.table.destroy(b);
        ++churned;
    } while (running.load() > 0);
    for (std::thread& thread : threads) {
        thread.join();
    }

    EXPECT_TRUE(churnOk);
    EXPECT_GT(churned, 0u);
    for (int t = 0; t < kThreads; ++t) {
        const auto slot = static_cast<std::size_t>(t);
        EXPECT_EQ(created[slot], 1) << "thread " << t << " could not create its instance";
        EXPECT_EQ(mismatches[slot], 0u) << "thread " << t << ", first at " << firsts[slot];
    }
}

// Several threads evaluate one shared instance at once, each starting at a different sample
// so that their layer depths differ at every moment. Each must still get its own sample's
// colour, and the depth left in the instance is one that some evaluation stored.
TEST_F(ConcurrencyTest, ThreadsSharingOneInstanceEachGetTheirOwnColour) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    ShaderInstance* shared = create();
    ASSERT_NE(shared, nullptr);
    std::vector<std::size_t> mismatches(kThreads, 0);
    std::vector<std::string> firsts(kThreads);
    StartGate start(kThreads);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const hostsim::ActiveScene active(scene);
            const auto slot = static_cast<std::size_t>(t);
            start.arriveAndWait();
            mismatches[slot] = evaluateAll(shared, kRounds, slot * 8, false, firsts[slot]);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    for (int t = 0; t < kThreads; ++t) {
        const auto slot = static_cast<std::size_t>(t);
        EXPECT_EQ(mismatches[slot], 0u) << "thread " << t << ", first at " << firsts[slot];
    }
    bool storedBySome = false;
    for (const Expected& e : expected_) {
        storedBySome = storedBySome || sameBits(shared->layerDepth, e.layerDepth);
    }
    EXPECT_TRUE(storedBySome) << "layer depth " << shared->layerDepth;
    EXPECT_EQ(shared->lambertShare, 0.5);
    EXPECT_EQ(shared->lobeWeight, 0.7);
}

} // namespace
