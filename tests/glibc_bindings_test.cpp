// The module file binds glibc's pow and log to their oldest versions, so that it loads on the
// older systems of render nodes. A module file built from the same sources with a plain link's
// bindings, the newest versions this glibc has, shades the large adversarial set to the same
// bits, and both match the literal steps. CTest runs this suite on glibc's own choice of
// implementations for the processor and again on its SSE2 ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "adversarial_set.h"
#include "checking/bit_compare.h"
#include "checking/sample_text.h"
#include "checking/steps.h"
#include "reference/oracle.h"
#include "test_support.h"
#include "worked_sample.h"

namespace {

// What one evaluation left: the record and the instance's layer depth.
struct Shaded {
    ShadingSample record;
    double layerDepth;
};

class GlibcBindingsTest : public testsupport::ShaderTest {
  protected:
    void SetUp() override {
        ShaderTest::SetUp();
        oldest_ = create();
        ASSERT_NE(oldest_, nullptr);
        std::string error;
        ASSERT_TRUE(hostsim::activateShader(
            testsupport::pathFromEnvironment("KORVANTHISEL_NEWEST_BINDINGS_MODULE",
                                             KORVANTHISEL_NEWEST_BINDINGS_MODULE_PATH),
            "korvanthisel", newestShader_, error))
            << error;
        const char* createError = nullptr;
        newest_ = newestShader_.table.create(&createError);
        ASSERT_NE(newest_, nullptr) << (createError != nullptr ? createError : "");
        ASSERT_EQ(newestShader_.table.newTime(newest_, 0, 0.0), nullptr);
    }

    void TearDown() override {
        if (newest_ != nullptr) {
            newestShader_.table.destroy(newest_);
        }
        newestShader_.module.reset();
        ShaderTest::TearDown();
    }

    static Shaded shade(const ShaderHandlerTable& table, ShaderInstanceHandle* handle,
                        const testsupport::AdversarialCase& c) {
        auto* instance = static_cast<ShaderInstance*>(handle);
        instance->lambertShare = c.a;
        instance->lobeWeight = c.b;
        Shaded out{testsupport::recordOf(c.in), 0.0};
        table.evaluate(handle, &out.record);
        out.layerDepth = instance->layerDepth;
        return out;
    }

    ShaderInstance* oldest_ = nullptr;
    hostsim::ActivatedShader newestShader_;
    ShaderInstanceHandle* newest_ = nullptr;
};

TEST_F(GlibcBindingsTest, OldestAndNewestBindingsShadeTheAdversarialSetToTheSameBits) {
    testsupport::AdversarialSet set(oldest_->lambertShare, oldest_->lobeWeight);
    constexpr int kSamples = 200000;
    for (int i = 0; i < kSamples; ++i) {
        const testsupport::AdversarialCase c = set.next();
        scene.lights = c.scene.lights;
        const Shaded got = shade(shader.table, oldest_, c);
        const Shaded want = shade(newestShader_.table, newest_, c);
        ASSERT_TRUE(std::memcmp(&got.record, &want.record, sizeof(got.record)) == 0 &&
                    testsupport::sameBits(got.layerDepth, want.layerDepth))
            << "sample " << i << ": " << testsupport::describe(c) << std::hexfloat
            << "\noldest bindings " << got.record.color << ", layer depth " << got.layerDepth
            << "\nnewest bindings " << want.record.color << ", layer depth " << want.layerDepth;
        const reference::Result steps = testsupport::steps(c.in, c.scene, c.a, c.b);
        ASSERT_TRUE(testsupport::sameVec(got.record.color, steps.color))
            << "sample " << i << ": " << testsupport::describe(c) << "\nmodule " << got.record.color
            << ", steps " << steps.color;
    }
}

} // namespace
