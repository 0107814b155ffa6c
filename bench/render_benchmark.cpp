// The look-dev renderer's figures on a mesh file: the time to read it and build its structure,
// a whole render (camera rays, shading, shadow queries) on one thread and on all, and the
// same samples shaded with the rays and shadow queries left out, side by side in one run.
//
//   korvanthisel_render_bench [MESH] [--size WxH] [--samples N] [--environment NAME]
//                              [--runs N] [--threads N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "hostsim/module_file.h"
#include "hostsim/scene.h"
#include "render/environment.h"
#include "render/mesh.h"
#include "render/mesh_view.h"
#include "render/options.h"
#include "render/ray_caster.h"
#include "render/renderer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads a steady clock, so a change to the system's time during a run cannot distort the figure.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Settings {
    std::string mesh = "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/"
                       "2CylinderEngine.glb";
    int width = 1920;
    int height = 1080;
    int samples = 16;
    std::string environment; // empty: the three default lights
    int runs = 3;
    // Zero or less means as many threads as the hardware reports; main() works out the number.
    int threads = 0;
};

// Fills `s` from the command line and returns false where the usage text should be shown. An
// option that stands last without its value matches none of the named branches and, as it begins
// with '-', ends in the refusal. Of several bare arguments the last one becomes the mesh.
bool parse(int argc, char** argv, Settings& s) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--size" && more) {
            // Both numbers must be read: "1920x1080" gives 2, while "1920" gives 1 and is refused.
            if (std::sscanf(argv[++i], "%dx%d", &s.width, &s.height) != 2) {
                return false;
            }
        } else if (arg == "--samples" && more) {
            s.samples = std::atoi(argv[++i]);
        } else if (arg == "--environment" && more) {
            s.environment = argv[++i];
        } else if (arg == "--runs" && more) {
            s.runs = std::atoi(argv[++i]);
        } else if (arg == "--threads" && more) {
            s.threads = std::atoi(argv[++i]);
        } else if (!arg.empty() && arg[0] != '-') {
            s.mesh = arg;
        } else {
            return false;
        }
    }
    // std::atoi gives 0 for text that is not a number, so such a value for samples or runs is
    // refused here. At least one run is needed, because median() and spread() read from lists that
    // hold one value a run. The thread count is not tested, as 0 has a meaning of its own.
    return s.width > 0 && s.height > 0 && s.samples > 0 && s.runs > 0;
}

// Owns `count` shader instances for as long as one pass lasts and destroys them through the same
// table that made them. It keeps only a reference to the shader, which must therefore outlive it.
struct Instances {
    const hostsim::ActivatedShader& shader;
    std::vector<ShaderInstanceHandle*> list;
    Instances(const hostsim::ActivatedShader& s, int count) : shader(s) {
        for (int i = 0; i < count; ++i) {
            const char* error = nullptr;
            list.push_back(shader.table.create(&error));
            shader.table.newTime(list.back(), 0, 0.0);
        }
    }
    ~Instances() {
        for (ShaderInstanceHandle* instance : list) {
            shader.table.destroy(instance);
        }
    }
};

// A whole render through the preview's pixel loop; returns its seconds and the samples shaded.
std::pair<double, uint64_t> wholeRender(const preview::Options& options,
                                        const render::MeshView& view,
                                        const hostsim::ActivatedShader& shader, int threads) {
    // One instance for each thread, made before the render is called, so that making them is not
    // part of the seconds it reports.
    Instances instances(shader, threads);
    std::atomic<int> stop{0};
    preview::Picture picture;
    const preview::RenderStats stats =
        preview::render(options, view, shader.table, instances.list, stop, picture, nullptr);
    return {stats.seconds, stats.samplesShaded};
}

// The same samples shaded on one thread without camera rays or shadow queries: each row's hits
// are found first, untimed, then shaded under a scene whose lights cast no shadows.
std::pair<double, uint64_t> shadingAlone(const preview::Options& options,
                                         const render::MeshView& view,
                                         const hostsim::ActivatedShader& shader,
                                         const hostsim::Scene& unshadowed) {
    Instances instances(shader, 1);
    // Stays active until the function returns, so every evaluate() call below falls within its
    // life.
    const hostsim::ActiveScene active(unshadowed);
    std::vector<preview::Hit> hits;
    double seconds = 0.0;
    uint64_t shaded = 0;
    for (int py = 0; py < options.height; ++py) {
        // Clearing keeps the vector's capacity, so later rows seldom need to allocate.
        hits.clear();
        for (int px = 0; px < options.width; ++px) {
            for (int k = 0; k < options.samples; ++k) {
                double u = 0.0;
                double v = 0.0;
                // The offsets are found from the same pixel, sample number and sample count as in
                // cameraRays(), so both passes follow the same camera rays.
                preview::sampleOffset(px, py, k, options.samples, u, v);
                preview::Hit hit{};
                Vec3 background{};
                // Samples that meet only the background are dropped here, so `shaded` counts hits
                // and not rays.
                if (view.hit(px, py, px + u, py + v, hit, background)) {
                    hits.push_back(hit);
                }
            }
        }
        // The clock runs only over the row's shading, which includes filling in each sample
        // record. Working row by row bounds the stored hits to one row's samples: 1920 pixels at
        // 16 samples make 30720 at most.
        const auto start = Clock::now();
        for (const preview::Hit& hit : hits) {
            ShadingSample sample =
                hostsim::makeSample({hit.position, hit.normal, hit.colour, hit.luminosity,
                                     options.diffuse, options.specular, hit.roughness});
            shader.table.evaluate(instances.list[0], &sample);
        }
        seconds += secondsSince(start);
        shaded += hits.size();
    }
    return {seconds, shaded};
}

// Camera rays alone, one at a time and as a stream of each row's rays, on one thread.
std::pair<double, double> cameraRays(const preview::Options& options,
                                     const render::MeshView& view) {
    std::vector<Vec3> directions;
    std::vector<render::RayCaster::Hit> hits;
    // A plain array, because the stream call takes a pointer to bool and std::vector<bool> packs
    // its values into bits, with no such pointer to give.
    std::unique_ptr<bool[]> found;
    double single = 0.0;
    double stream = 0.0;
    uint64_t sum = 0;
    for (int py = 0; py < options.height; ++py) {
        directions.clear();
        for (int px = 0; px < options.width; ++px) {
            for (int k = 0; k < options.samples; ++k) {
                double u = 0.0;
                double v = 0.0;
                preview::sampleOffset(px, py, k, options.samples, u, v);
                // Directions are worked out before either clock starts, so both timings cover the
                // intersections alone and use the very same rays.
                directions.push_back(view.camera().rayDirection(px + u, py + v));
            }
        }
        hits.resize(directions.size());
        found.reset(new bool[directions.size()]);
        auto start = Clock::now();
        for (std::size_t i = 0; i < directions.size(); ++i) {
            render::RayCaster::Hit hit;
            // Adding up the triangle numbers makes the result of each single query count, so that
            // the compiler has no ground to drop the loop.
            sum +=
                view.rayCaster().intersect({0.0, 0.0, 0.0}, directions[i], hit) ? hit.triangle : 0u;
        }
        single += secondsSince(start);
        start = Clock::now();
        view.rayCaster().intersect({0.0, 0.0, 0.0}, directions.data(),
                                   static_cast<int>(directions.size()), hits.data(), found.get());
        stream += secondsSince(start);
        // The width and the sample count are above zero, so every row has a first ray to look at.
        sum += found[0] ? 1u : 0u;
    }
    // Gives `sum` a visible use, which keeps the additions above alive; at worst it prints one
    // blank.
    if (sum == 1) {
        std::printf(" ");
    }
    return {single, stream};
}

// Takes a copy, so sorting leaves the caller's order alone. With an even count it gives the upper
// of the two middle values: for 1, 2, 3, 4 the index is 2 and the result 3. The list must not be
// empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void spread(const char* what, const std::vector<double>& values, const char* unit) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::printf("  %-34s median %.3f %s (%.3f to %.3f over %zu runs)\n", what, median(values), unit,
                *low, *high, values.size());
}

} // namespace

// Loads the shader and the mesh, sets up the lights with and without shadows, times every pass
// once a run and prints medians with their ranges. It returns 2 for a bad command line or an
// unknown environment and 1 when something fails to load or the passes disagree.
int main(int argc, char** argv) {
    Settings s;
    if (!parse(argc, argv, s)) {
        std::fprintf(stderr,
                     "usage: %s [MESH] [--size WxH] [--samples N] [--environment NAME] "
                     "[--runs N] [--threads N]\n",
                     argv[0]);
        return 2;
    }
    // hardware_concurrency() may return 0 when the number is unknown, hence the lower limit of 1.
    const int threads = s.threads > 0
                            ? s.threads
                            : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

    hostsim::ActivatedShader shader;
    std::string error;
    if (!hostsim::activateShader(KORVANTHISEL_MODULE_PATH, "korvanthisel", shader, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    preview::Options options;
    options.width = s.width;
    options.height = s.height;
    options.samples = s.samples;
    options.roughness = preview::Spread{0.3, 0.3};
    options.luminosity = preview::Spread{0.9, 0.9};

    std::vector<double> loads;
    std::vector<double> builds;
    std::unique_ptr<render::MeshView> view;
    // The file is read and the structure built anew in every run, for a figure from each; the view
    // of the last run is the one rendered below.
    for (int run = 0; run < s.runs; ++run) {
        auto start = Clock::now();
        auto loaded = render::loadMesh(s.mesh);
        loads.push_back(secondsSince(start));
        // Tested before std::get, which would throw if the variant held the message instead of the
        // mesh.
        if (auto* message = std::get_if<std::string>(&loaded)) {
            std::fprintf(stderr, "%s\n", message->c_str());
            return 1;
        }
        start = Clock::now();
        view = render::MeshView::create(std::get<render::Mesh>(std::move(loaded)), options.camera,
                                        options, nullptr, error);
        builds.push_back(secondsSince(start));
        if (view == nullptr) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }

    // The lights in the camera frame: the default three, or the environment's.
    std::vector<hostsim::Light> lights = preview::defaultLights();
    if (!s.environment.empty()) {
        const auto map = render::builtInEnvironment(s.environment);
        if (!map) {
            std::fprintf(stderr, "no built-in environment '%s'\n", s.environment.c_str());
            return 2;
        }
        lights.clear();
        for (const auto& e : render::environmentLights(*map, 64)) {
            hostsim::Light light;
            light.direction = e.direction;
            light.colour = e.colour;
            // The environment's lights are turned into the camera frame by the view, so this has
            // to come after the mesh is loaded.
            lights.push_back(view->toCamera(light));
        }
    }
    hostsim::Scene shadowed;
    shadowed.lights = lights;
    // Both scenes hold the same lights, and only this one gets a shadow query, so they differ in
    // nothing else.
    shadowed.shadows = view->shadowQuery(lights);
    hostsim::Scene unshadowed;
    unshadowed.lights = lights;

    // The joined name is a temporary string, which lives until the whole printf call is over, so
    // its pointer stays valid for the call.
    std::printf("%s: %zu triangles, %dx%d, %d samples a pixel, %zu %s lights\n", s.mesh.c_str(),
                view->triangleCount(), s.width, s.height, s.samples, lights.size(),
                s.environment.empty() ? "distant" : (s.environment + " environment").c_str());
    std::vector<double> whole1;
    std::vector<double> alone1;
    std::vector<double> ratio;
    std::vector<double> wholeN;
    std::vector<double> rate1;
    std::vector<double> rateN;
    std::vector<double> efficiency;
    std::vector<double> raysSingle;
    std::vector<double> raysStream;
    uint64_t samples = 0;
    // All passes are repeated within each run, so that the ratios compare times taken close
    // together rather than minutes apart.
    for (int run = 0; run < s.runs; ++run) {
        const hostsim::ActiveScene active(shadowed);
        const auto [w1, n1] = wholeRender(options, *view, shader, 1);
        const auto [a1, m1] = shadingAlone(options, *view, shader, unshadowed);
        const auto [wn, nn] = wholeRender(options, *view, shader, threads);
        const auto [single, stream] = cameraRays(options, *view);
        samples = n1;
        // The ratio and the efficiency divide times alone, which means something only if every
        // pass shaded the same number of samples.
        if (n1 != m1 || n1 != nn) {
            std::fprintf(stderr, "the passes shaded different samples\n");
            return 1;
        }
        whole1.push_back(w1);
        alone1.push_back(a1);
        // What rays and shadow queries add: 3 s for the whole against 2 s of shading gives 1.5.
        ratio.push_back(w1 / a1);
        wholeN.push_back(wn);
        rate1.push_back(static_cast<double>(n1) / w1 / 1e6);
        rateN.push_back(static_cast<double>(nn) / wn / 1e6);
        // Single-thread time over the thread time spent: 8 s on one thread and 1.25 s on 8 give
        // 800 / 10 = 80%.
        efficiency.push_back(100.0 * w1 / (wn * threads));
        raysSingle.push_back(single);
        raysStream.push_back(stream);
    }
    std::printf("  samples shaded                     %llu\n",
                static_cast<unsigned long long>(samples));
    spread("mesh read", loads, "s");
    spread("structure built", builds, "s");
    spread("whole render, 1 thread", whole1, "s");
    spread("shading alone, 1 thread", alone1, "s");
    spread("whole / shading alone", ratio, "");
    spread("throughput, 1 thread", rate1, "M samples/s");
    char label[64];
    // The buffer can be used again for the next label, since spread() prints it before returning.
    std::snprintf(label, sizeof(label), "whole render, %d threads", threads);
    spread(label, wholeN, "s");
    std::snprintf(label, sizeof(label), "throughput, %d threads", threads);
    spread(label, rateN, "M samples/s");
    spread("parallel efficiency", efficiency, "%");
    spread("camera rays one at a time, 1 thread", raysSingle, "s");
    spread("camera rays as row streams, 1 thread", raysStream, "s");
    return 0;
}
