// The module loaded, used and unloaded over and over, as a host that opens and closes scenes
// does: nothing may stay behind, on the heap or mapped.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

#include "checking/bit_compare.h"
#include "checking/sample_text.h"
#include "checking/steps.h"
#include "reference/oracle.h"
#include "test_support.h"
#include "worked_sample.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVANTHISEL_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVANTHISEL_SANITIZER_HEAP 1
#endif

#if defined(KORVANTHISEL_SANITIZER_HEAP)
#include <sanitizer/allocator_interface.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace {

// Bytes the process has taken from the heap and not given back, where the platform says.
std::optional<std::size_t> heapInUse() {
#if defined(KORVANTHISEL_SANITIZER_HEAP)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
    return mallinfo2().uordblks;
#else
    return std::nullopt;
#endif
}

// Whether the module file is still mapped into the process.
bool moduleStillMapped(const std::string& path) {
#if defined(__linux__)
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
        return true;
    }
#else
    (void)path;
#endif
    return false;
}

// One cycle of a host's life with the module. Returns an empty text when everything went
// as it should, else what went wrong.
std::string cycle(const hostsim::Scene& scene, const reference::Result& want) {
    const hostsim::ActiveScene active(scene);
    hostsim::ActivatedShader shader;
    std::string error;
    if (!hostsim::activateShader(testsupport::modulePath(), "korvanthisel", shader, error)) {
        return error;
    }
    const char* createError = nullptr;
    ShaderInstanceHandle* instance = shader.table.create(&createError);
    if (instance == nullptr) {
        return createError != nullptr ? createError : "create failed without a message";
    }
    std::string problem;
    if (shader.table.newTime(instance, 0, 0.0) != nullptr) {
        problem = "newTime reported an error";
    }
    ShadingSample record = testsupport::recordOf(testsupport::kWorkedSample);
    shader.table.evaluate(instance, &record);
    if (!testsupport::sameVec(record.color, want.color)) {
        problem = "evaluation gave a different colour";
    }
    shader.table.destroy(instance);
    shader.module.reset();
    return problem;
}

TEST(LoadCycles, AThousandCyclesLeaveNothingBehind) {
    const std::string path = testsupport::modulePath();
    hostsim::Scene scene;
    const std::vector<testsupport::LightSample> lights = {testsupport::kWorkedLight};
    testsupport::fillScene(scene, lights);
    const reference::Result want = testsupport::steps(testsupport::kWorkedSample, lights);

    // The first cycles may fill the loader's own caches (and its error text, which the
    // unmapped check leaves); the heap is measured after them.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(cycle(scene, want), "") << "warm-up cycle " << i;
        ASSERT_FALSE(moduleStillMapped(path)) << "the module stays mapped after it is unloaded";
    }
    const std::optional<std::size_t> before = heapInUse();

    constexpr int kCycles = 1000;
    for (int i = 0; i < kCycles; ++i) {
        const std::string problem = cycle(scene, want);
        ASSERT_EQ(problem, "") << "cycle " << i;
        if (i % 100 == 0) {
            ASSERT_FALSE(moduleStillMapped(path)) << "cycle " << i;
        }
    }

    const std::optional<std::size_t> after = heapInUse();
    if (before && after) {
        EXPECT_EQ(*after, *before) << "heap in use grew over " << kCycles << " cycles";
    }
}

} // namespace
