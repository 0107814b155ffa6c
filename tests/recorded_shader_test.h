// The fixture for checks that watch what evaluation asks of the host: the shader activated with
// the recording host's lookup, so that every instance's time step hands the module the
// recording host's item service and every light query is answered and written down there.
#pragma once

#include "checking/bit_compare.h"
#include "checking/recording_host.h"
#include "checking/sample_text.h"
#include "checking/steps.h"
#include "reference/oracle.h"
#include "test_support.h"
#include "worked_sample.h"

namespace testsupport {

// Each test starts with a recording host that has no lights and has recorded nothing, and with
// `instance`, a fresh instance that has had its first time step.
class RecordedShaderTest : public ShaderTest {
  protected:
    RecordedShaderTest() : ShaderTest(recording_host::lookup) {}

    void SetUp() override {
        recording_host::reset({});
        ShaderTest::SetUp();
        instance = create();
        ASSERT_NE(instance, nullptr);
        recording_host::clearCalls();
    }

    // Evaluates `in` on `instance` with the lights of the recording host's current case; the
    // calls of this evaluation are the only ones recorded afterwards.
    ShadingSample evaluate(const testsupport::SampleInput& in) {
        recording_host::clearCalls();
        ShadingSample record = recordOf(in);
        record.illuminate = recording_host::illuminate;
        shader.table.evaluate(instance, &record);
        return record;
    }

    ShaderInstance* instance = nullptr;
};

} // namespace testsupport
