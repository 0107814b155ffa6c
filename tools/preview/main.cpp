// korvanthisel-preview: renders the shader to a PNG image through its module file, loaded and
// driven by the stand-in host exactly as the rendering host drives it.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "hostsim/module_file.h"
#include "hostsim/scene.h"
#include "render/renderer.h"
#include "tools/preview/options.h"
#include "tools/preview/png_output.h"

namespace {

constexpr const char* kProgram = "korvanthisel-preview";

// The signal that asked the run to stop, or 0. Written only by the handler.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onStopSignal(int signal) {
    int expected = 0;
    stopSignal.compare_exchange_strong(expected, signal);
}

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

// A bar on standard error, redrawn in place.
void showProgress(double fraction) {
    constexpr int kWidth = 40;
    const int filled = std::clamp(static_cast<int>(fraction * kWidth), 0, kWidth);
    std::fprintf(stderr, "\r[%s%s] %3d%%",
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(),
                 static_cast<int>(fraction * 100.0));
    std::fflush(stderr);
}

void clearProgress() {
    std::fprintf(stderr, "\r%*s\r", 48, "");
    std::fflush(stderr);
}

int interrupted() {
    std::fprintf(stderr, "%s: interrupted; no image written\n", kProgram);
    return 128 + stopSignal.load();
}

// The cores this process may run on, which a render node's or container's pinning narrows
// below the machine's count.
int usableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof(cores), &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return CPU_COUNT(&cores);
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::string withThousands(uint64_t value) {
    std::string digits = std::to_string(value);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<std::size_t>(i), ",");
    }
    return digits;
}

} // namespace

int main(int argc, char** argv) {
    preview::Options options;
    options.module = KORVANTHISEL_MODULE_PATH;
    std::string text;
    switch (preview::parseOptions(argc, argv, options, text)) {
    case preview::ParseResult::Print:
        std::fputs(text.c_str(), stdout);
        return 0;
    case preview::ParseResult::Invalid:
        std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
        return 2;
    case preview::ParseResult::Run:
        break;
    }
    std::string error;
    if (!preview::checkWritable(options.output, error)) {
        std::fprintf(stderr, "%s: --output: %s\n", kProgram, error.c_str());
        return 2;
    }
    if (options.threads == 0) {
        options.threads = usableCores();
    }
    catchStopSignals();

    // Load and activate the module as the host does.
    hostsim::ActivatedShader shader;
    if (!hostsim::activateShader(options.module, "korvanthisel", shader, error)) {
        std::fprintf(stderr, "%s: --module: %s\n", kProgram, error.c_str());
        return 1;
    }
    hostsim::Scene scene;
    scene.lights = options.lights;
    const hostsim::ActiveScene active(scene);

    // One instance per worker, each given its time step before any evaluation starts.
    std::vector<ShaderInstanceHandle*> instances;
    const auto destroyInstances = [&] {
        for (ShaderInstanceHandle* instance : instances) {
            shader.table.destroy(instance);
        }
        instances.clear();
    };
    for (int i = 0; i < options.threads; ++i) {
        const char* createError = nullptr;
        ShaderInstanceHandle* instance = shader.table.create(&createError);
        if (instance == nullptr) {
            std::fprintf(stderr, "%s: the module could not create a shader instance: %s\n",
                         kProgram, createError != nullptr ? createError : "no reason given");
            destroyInstances();
            return 1;
        }
        instances.push_back(instance);
        if (const char* timeError = shader.table.newTime(instance, 0, 0.0); timeError != nullptr) {
            std::fprintf(stderr, "%s: the module refused the time step: %s\n", kProgram, timeError);
            destroyInstances();
            return 1;
        }
    }

    const bool terminal = isatty(STDERR_FILENO) == 1;
    preview::Picture picture;
    const preview::RenderStats stats =
        preview::render(options, shader.table, instances, stopSignal, picture,
                        terminal ? std::function<void(double)>(showProgress) : nullptr);
    if (terminal) {
        clearProgress();
    }
    destroyInstances();
    if (stats.stopped) {
        return interrupted();
    }

    switch (preview::writePng(options.output, picture, stopSignal, error)) {
    case preview::WriteResult::Written:
        break;
    case preview::WriteResult::Stopped:
        return interrupted();
    case preview::WriteResult::Failed:
        std::fprintf(stderr, "%s: --output: %s\n", kProgram, error.c_str());
        return 1;
    }

    const double rate =
        stats.seconds > 0.0 ? static_cast<double>(stats.samplesShaded) / stats.seconds : 0.0;
    std::printf("%s\n", options.output.c_str());
    std::printf("  size        %d x %d pixels, %d sample%s per pixel\n", options.width,
                options.height, options.samples, options.samples == 1 ? "" : "s");
    std::printf("  shaded      %s samples in %.3f s on %d thread%s\n",
                withThousands(stats.samplesShaded).c_str(), stats.seconds, options.threads,
                options.threads == 1 ? "" : "s");
    std::printf("  throughput  %.2f million samples/s\n", rate / 1e6);
    return 0;
}
