// Fuzz target for evaluation: each input is one evaluation case (checking/evaluation_case.h),
// checked for every promise the module makes; a broken one aborts, which libFuzzer reports.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "checking/evaluation_case.h"
#include "checking/module_path.h"
#include "checking/recording_host.h"
#include "module/shader_instance.h"
#include "hostsim/module_file.h"

namespace {

hostsim::ActivatedShader* shader = nullptr;
ShaderInstance* instance = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The module stays loaded for the whole run, so its coverage counters stay mapped.
    shader = new hostsim::ActivatedShader;
    std::string error;
    if (!hostsim::activateShader(testsupport::modulePath(), "korvanthisel", *shader, error,
                                 recording_host::lookup)) {
        std::fprintf(stderr, "evaluate fuzzer: %s\n", error.c_str());
        std::exit(1);
    }
    const char* createError = nullptr;
    instance = static_cast<ShaderInstance*>(shader->table.create(&createError));
    if (instance == nullptr) {
        std::fprintf(stderr, "evaluate fuzzer: create failed: %s\n",
                     createError != nullptr ? createError : "(no message)");
        std::exit(1);
    }
    std::memcpy(instance->description, "fuzz-instance-text-----", SHADER_DESCRIPTION_SIZE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const evaluation_case::Case c = evaluation_case::decode(data, size);
    const std::string problem = evaluation_case::check(shader->table, instance, c);
    if (!problem.empty()) {
        std::fprintf(stderr, "evaluate fuzzer: %s\n  input: %s\n", problem.c_str(),
                     evaluation_case::describe(c).c_str());
        std::abort();
    }
    return 0;
}
