// korvanthisel-preview: renders the shader to a PNG image through its module file, loaded and
// driven by the stand-in host exactly as the rendering host drives it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <sched.h>
#include <malloc.h>
#include <unistd.h>

#include "hostsim/module_file.h"
#include "hostsim/scene.h"
#include "render/environment.h"
#include "render/environment_file.h"
#include "render/mesh.h"
#include "render/mesh_view.h"
#include "render/renderer.h"
#include "tools/preview/image_output.h"
#include "tools/preview/options.h"

namespace {

constexpr const char* kProgram = "korvanthisel-preview";

// The signal that asked the run to stop, or 0. Written only by the handler.
std::atomic<int> stopSignal{0};
// A signal handler can break in at any point, so the flag it touches must not rest on a lock that
// the interrupted code might be holding.
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onStopSignal(int signal) {
    // Only an exchange from 0 succeeds, so the first signal is the one kept: SIGINT (2) followed
    // by SIGTERM (15) leaves 2, and interrupted() then gives exit status 130.
    int expected = 0;
    stopSignal.compare_exchange_strong(expected, signal);
}

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets many system calls resume after the handler returns instead of failing with
    // EINTR.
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
    // Blanks 48 columns, enough for the 47 the bar takes at 100%: 40 cells, two brackets, a space
    // and four characters of percentage. Raise it together with kWidth.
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
    // Working from the right keeps the positions still to come unshifted: 1234567 gets commas at
    // 4, then at 1, giving 1,234,567. The index is signed so that it can fall to zero or below and
    // end the loop.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<std::size_t>(i), ",");
    }
    return digits;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads the mesh file on a thread of its own and waits for it: Assimp spins for ever on some
// damaged files, so a read that takes longer than a file of its size could is given up, as is
// one that a stop signal interrupts. Either way the process then ends at once, which is the
// only way to stop the reading thread; returns only with the read's result.
std::variant<render::Mesh, std::string> readMeshWithin(const std::string& path) {
    std::error_code ignored;
    const auto bytes = std::filesystem::file_size(path, ignored);
    const double limit =
        60.0 +
        2.0 * (bytes == static_cast<std::uintmax_t>(-1) ? 0.0 : static_cast<double>(bytes) / 1e6);
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::variant<render::Mesh, std::string>> result;
    std::thread reader([&] {
        auto loaded = render::loadMesh(path);
        const std::lock_guard<std::mutex> lock(mutex);
        result = std::move(loaded);
        done.notify_all();
    });
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex);
    while (!result) {
        done.wait_for(lock, std::chrono::milliseconds(100));
        if (result) {
            break;
        }
        if (stopSignal.load() != 0) {
            std::_Exit(interrupted());
        }
        if (secondsSince(start) > limit) {
            std::fprintf(stderr,
                         "%s: --mesh: %s: not read within %.0f s; the file is damaged or "
                         "too much for the reader\n",
                         kProgram, path.c_str(), limit);
            std::fflush(stderr);
            std::_Exit(1);
        }
    }
    lock.unlock();
    reader.join();
    // What the reader freed stays in its thread's heap unless handed back.
    malloc_trim(0);
    return *std::move(result);
}

// The environment the options name, or an error naming it.
std::variant<render::EnvironmentMap, std::string> environmentOf(const std::string& name) {
    if (auto builtIn = render::builtInEnvironment(name)) {
        return *std::move(builtIn);
    }
    return render::readEnvironmentFile(name);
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
    // The environment, the mesh and its structure, before any instance exists.
    std::optional<render::EnvironmentMap> environment;
    std::vector<render::EnvironmentLight> environmentLights;
    if (!options.environment.empty()) {
        auto read = environmentOf(options.environment);
        if (auto* message = std::get_if<std::string>(&read)) {
            std::fprintf(stderr, "%s: --environment: %s\n", kProgram, message->c_str());
            return 1;
        }
        environment = std::get<render::EnvironmentMap>(std::move(read));
        environmentLights = render::environmentLights(*environment, options.environmentLights);
        if (environmentLights.empty()) {
            std::fprintf(stderr, "%s: --environment: %s: the map has no light\n", kProgram,
                         options.environment.c_str());
            return 1;
        }
    }
    std::unique_ptr<render::MeshView> view;
    double loadSeconds = 0.0;
    double buildSeconds = 0.0;
    if (!options.mesh.empty()) {
        const auto loadStart = std::chrono::steady_clock::now();
        auto loaded = readMeshWithin(options.mesh);
        loadSeconds = secondsSince(loadStart);
        if (auto* message = std::get_if<std::string>(&loaded)) {
            std::fprintf(stderr, "%s: --mesh: %s\n", kProgram, message->c_str());
            return 1;
        }
        const auto buildStart = std::chrono::steady_clock::now();
        view = render::MeshView::create(
            std::get<render::Mesh>(std::move(loaded)), options.camera, options,
            options.environmentBackground && environment ? &*environment : nullptr, error);
        buildSeconds = secondsSince(buildStart);
        if (view == nullptr) {
            std::fprintf(stderr, "%s: --mesh: %s: %s\n", kProgram, options.mesh.c_str(),
                         error.c_str());
            return 1;
        }
    }

    // The lights in the frame the samples are in: a mesh's turned from its world frame into
    // the camera's; a layout's world frame is the camera's own.
    hostsim::Scene scene;
    std::vector<hostsim::Light> lights;
    for (const hostsim::Light& light : options.lights) {
        lights.push_back(view != nullptr && !options.cameraLights ? view->toCamera(light) : light);
    }
    for (const render::EnvironmentLight& e : environmentLights) {
        hostsim::Light light;
        light.kind = hostsim::Light::Kind::Distant;
        light.direction = e.direction;
        light.colour = e.colour;
        lights.push_back(view != nullptr ? view->toCamera(light) : light);
    }
    scene.lights = lights;
    if (view != nullptr && options.shadows) {
        scene.shadows = view->shadowQuery(lights);
    }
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
    const auto progress = terminal ? std::function<void(double)>(showProgress) : nullptr;
    const preview::RenderStats stats =
        view != nullptr
            ? preview::render(options, *view, shader.table, instances, stopSignal, picture,
                              progress)
            : preview::render(options, shader.table, instances, stopSignal, picture, progress);
    if (terminal) {
        clearProgress();
    }
    destroyInstances();
    if (stats.stopped) {
        return interrupted();
    }

    switch (options.floatImage ? preview::writeExr(options.output, picture, stopSignal, error)
                               : preview::writePng(options.output, picture, stopSignal, error)) {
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
    if (view != nullptr) {
        std::printf("  mesh        %s triangles, read in %.3f s, structure built in %.3f s\n",
                    withThousands(view->triangleCount()).c_str(), loadSeconds, buildSeconds);
    }
    if (!environmentLights.empty()) {
        std::printf("  environment %zu distant lights\n", environmentLights.size());
    }
    return 0;
}
