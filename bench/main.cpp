// Evaluation through the loaded module file, timed as the host calls it and set against the
// floor, the baseline and itself on more cores (docs/performance.md says what each measures).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/families.h"
#include "bench/floor.h"
#include "bench/summary.h"
#include "bench/workload.h"
#include "checking/module_path.h"

namespace {

// Matches on the prefix, so "--benchmark_repetitions" also finds "--benchmark_repetitions=3". The
// program name in argv[0] is skipped.
bool hasFlag(int argc, char** argv, const char* prefix) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // The benchmarks keep references into this object, so it has to outlive the whole run.
    bench::Workload w;
    std::string error;
    if (!hostsim::activateShader(testsupport::modulePath(), "korvanthisel", w.optimised, error) ||
        !hostsim::activateShader(testsupport::pathFromEnvironment("KORVANTHISEL_LITERAL_MODULE",
                                                                  KORVANTHISEL_LITERAL_MODULE_PATH),
                                 "korvanthisel", w.literalSteps, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    w.samples = bench::makeSamples();
    for (int lights : bench::kLightCounts) {
        w.scenes[lights] = bench::makeScene(lights);
    }
    // Has to precede the registrations, which fetch the workload to take addresses inside it.
    bench::setWorkload(w);
    // Needs the samples and scenes made above, and fills the calls that the floor benchmarks
    // replay.
    const bool same = bench::recordAndCompare(w);
    std::printf("Module and literal steps agree bit for bit on all %zu samples at every light "
                "count: %s\n",
                bench::kSamples, same ? "yes" : "NO");
    // Timings of modules whose results differ would not be comparable, so nothing is measured.
    if (!same) {
        return 1;
    }
    w.sharedInstance = bench::newInstance(w.optimised);
    bench::printCallStatistics(w);

    // Pushes the buffered lines out before the long run, so that they show at once even when the
    // output goes to a file or pipe.
    std::fflush(stdout);

    // Defaults for a figure worth quoting: repeated, interleaved runs, medians reported.
    std::vector<char*> args(argv, argv + argc);
    // The argument list holds pointers into these strings, so they are named locals that stay
    // alive and unchanged while the library parses them.
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    // Each default is added only when the caller has not given the flag; appended last, it would
    // otherwise override the caller's value.
    if (!hasFlag(argc, argv, "--benchmark_repetitions")) {
        args.push_back(repetitions.data());
    }
    if (!hasFlag(argc, argv, "--benchmark_enable_random_interleaving")) {
        args.push_back(interleave.data());
    }
    // Either aggregates flag counts as the caller's own choice of output and keeps the default
    // away.
    if (!hasFlag(argc, argv, "--benchmark_report_aggregates_only") &&
        !hasFlag(argc, argv, "--benchmark_display_aggregates_only")) {
        args.push_back(aggregates.data());
    }
    int count = static_cast<int>(args.size());
    // Initialize removes the flags it knows and lowers the count, so whatever remains after the
    // program name is unrecognised and ends the program.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    bench::registerEvaluation();
    bench::registerSideBySide();
    bench::registerRecordPlacement();
    bench::registerPowerChain();
    bench::registerFpGuard();
    bench::registerScaling();
    bench::registerAllocationCount();
    bench::registerPerCoreScaling();
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Released only now, since benchmarks with a shared instance use it throughout the run.
    w.optimised.table.destroy(w.sharedInstance);
    return 0;
}
