// Evaluation through the loaded module file, timed as the host calls it, and set against:
//   - the floor: the power functions, logarithms and square roots of the literal steps alone,
//     replayed over the very arguments the steps pass on the same samples;
//   - the baseline: a module built from the literal steps, with the same flags;
//   - itself on 1, 2, 4 ... all cores, with one instance per thread and one shared instance;
//   - each core's own rate alone, against its rate with every core busy.
// It also counts heap allocations per evaluation. A summary with every ratio is printed after
// the runs; with repetitions it uses the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#include "host/shader_instance.h"
#include "hostsim/module_file.h"
#include "hostsim/scene.h"
#include "reference/literal_steps.h"
#include "shading/sample_evaluation.h"
#include "tests/bit_compare.h"
#include "tests/heap_interposer.h"
#include "tests/module_path.h"

namespace {

constexpr int kLightCounts[] = {0, 1, 4, 16};
constexpr int kScalingLights = 4;
constexpr int kMemoryLights = 16;
constexpr std::size_t kSamples = 1024; // a power of two: the loops wrap with a mask
// Fixed iteration counts.
constexpr int kMemoryIterations = 100000;
constexpr int kPerCoreIterations = 4;
constexpr int kPlacementLights = 1;

// The cores the scaling runs go up to: every one the machine reports, at least one.
int coreCount() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The host's fields of one sample, as the benchmark writes them into the record before each
// call (evaluation overwrites colour and levels).
using SampleInput = hostsim::SampleFields;

// The arguments of the four calls the literal steps make for one light, in call order:
// sqrt(1 - cL^2), pow(h, g), ln h, pow(G, 0.0625 / rho).
struct LightCalls {
    double slantRootArg;
    double layerBase;
    double layerExponent;
    double layerLogArg;
    double maskBase;
    double maskExponent;
};

Vec3 unitVector(std::mt19937_64& rng) {
    std::normal_distribution<double> gauss;
    for (;;) {
        const Vec3 v{gauss(rng), gauss(rng), gauss(rng)};
        const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (length > 1e-6) {
            return Vec3{v.x / length, v.y / length, v.z / length};
        }
    }
}

// Realistic samples: normals over the whole sphere, a quarter of them not of unit length;
// roughness in (0, 1], luminosity and levels in [0, 1]. Fixed seed.
std::vector<SampleInput> makeSamples() {
    std::mt19937_64 rng(0x6b76u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<SampleInput> samples(kSamples);
    for (SampleInput& s : samples) {
        s.position = Vec3{unit(rng) * 20 - 10, unit(rng) * 20 - 10, unit(rng) * 20 - 10};
        s.normal = unitVector(rng);
        if (rng() % 4 == 0) {
            const double k = 0.5 + unit(rng);
            s.normal = Vec3{s.normal.x * k, s.normal.y * k, s.normal.z * k};
        }
        s.color = Vec3{unit(rng), unit(rng), unit(rng)};
        s.luminous = unit(rng);
        s.diffuse = unit(rng);
        s.specular = unit(rng);
        s.roughness = 1.0 - unit(rng);
    }
    return samples;
}

// Distant lights from every side, so that each sample has lights in front and behind.
hostsim::Scene makeScene(int lights) {
    std::mt19937_64 rng(0x4c49u + static_cast<unsigned>(lights));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    hostsim::Scene scene;
    for (int i = 0; i < lights; ++i) {
        hostsim::Light light;
        light.direction = unitVector(rng);
        light.colour = Vec3{unit(rng), unit(rng), unit(rng)};
        scene.lights.push_back(light);
    }
    return scene;
}

using testsupport::sameBits;

// The instrumented copy of the literal steps writes down what it passes to the library.
struct RecordingLibm {
    std::vector<LightCalls>* out;
    LightCalls current{};
    double slantRoot(double x) {
        current.slantRootArg = x;
        return std::sqrt(x);
    }
    double layerPower(double x, double y) {
        current.layerBase = x;
        current.layerExponent = y;
        return std::pow(x, y);
    }
    double layerLog(double x) {
        current.layerLogArg = x;
        return std::log(x);
    }
    double maskPower(double x, double y) {
        current.maskBase = x;
        current.maskExponent = y;
        out->push_back(current);
        return std::pow(x, y);
    }
};

struct Fixture {
    std::vector<SampleInput> samples = makeSamples();
    std::map<int, hostsim::Scene> scenes;
    std::map<int, std::vector<LightCalls>> calls; // per light count, sample after sample
    hostsim::ActivatedShader optimised;
    hostsim::ActivatedShader literalSteps;
    ShaderInstanceHandle* sharedInstance = nullptr;
};

Fixture* fixture = nullptr;

ShaderInstanceHandle* newInstance(const hostsim::ActivatedShader& shader) {
    ShaderInstanceHandle* instance = shader.table.create(nullptr);
    if (instance == nullptr || shader.table.newTime(instance, 0, 0.0) != nullptr) {
        std::fprintf(stderr, "cannot create an instance\n");
        std::exit(1);
    }
    return instance;
}

// Records the literal steps' calls for every sample and light count, and checks on the way
// that both module files agree bit for bit with the instrumented steps.
bool recordAndCompare(Fixture& f) {
    ShaderInstanceHandle* opt = newInstance(f.optimised);
    ShaderInstanceHandle* lit = newInstance(f.literalSteps);
    ShaderInstance literalInstance = *static_cast<ShaderInstance*>(opt);
    bool same = true;
    for (int lights : kLightCounts) {
        f.scenes[lights] = makeScene(lights);
    }
    for (int lights : kLightCounts) {
        hostsim::setActiveScene(&f.scenes[lights]);
        std::vector<LightCalls>& calls = f.calls[lights];
        calls.reserve(kSamples * static_cast<std::size_t>(lights));
        RecordingLibm libm{&calls};
        for (const SampleInput& in : f.samples) {
            ShadingSample a = hostsim::makeSample(in);
            ShadingSample b = a;
            ShadingSample c = a;
            f.optimised.table.evaluate(opt, &a);
            f.literalSteps.table.evaluate(lit, &b);
            reference::shade(literalInstance, c, &hostsim::itemInfoService(), libm);
            same =
                same && sameBits(a.color, c.color) && sameBits(b.color, c.color) &&
                sameBits(static_cast<ShaderInstance*>(opt)->layerDepth, literalInstance.layerDepth);
        }
    }
    f.optimised.table.destroy(opt);
    f.literalSteps.table.destroy(lit);
    hostsim::setActiveScene(nullptr);
    return same;
}

// Shades sample i of the set (the index wraps round it) through `shader`, as the host would:
// the host's fields are written into the record, then the shader is called.
inline void shadeSampleAt(const hostsim::ActivatedShader& shader, ShaderInstanceHandle* instance,
                          ShadingSample& record, const SampleInput* samples, std::size_t i) {
    hostsim::writeFields(record, samples[i & (kSamples - 1)]);
    shader.table.evaluate(instance, &record);
}

// Shades samples one per iteration through `shader`, as the host would.
void evaluateSamples(benchmark::State& state, const hostsim::ActivatedShader* shader, int lights,
                     bool shared) {
    hostsim::setActiveScene(&fixture->scenes[lights]);
    ShaderInstanceHandle* instance = shared ? fixture->sharedInstance : newInstance(*shader);
    const SampleInput* samples = fixture->samples.data();
    ShadingSample record = hostsim::makeSample({}, {}, {}, 0, 0, 0, 0);
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 97;
    for (auto _ : state) {
        shadeSampleAt(*shader, instance, record, samples, i);
        ++i;
    }
    benchmark::DoNotOptimize(record.color);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    if (!shared) {
        shader->table.destroy(instance);
    }
}

// The four library calls the literal steps make for one light, replayed, each result added
// into a sum of its own.
inline void replayCalls(const LightCalls& c, double (&sums)[4]) {
    sums[0] += std::sqrt(c.slantRootArg);
    sums[1] += std::pow(c.layerBase, c.layerExponent);
    sums[2] += std::log(c.layerLogArg);
    sums[3] += std::pow(c.maskBase, c.maskExponent);
}

// The library calls of every light of sample i (the index wraps round the set), replayed.
inline void replaySampleAt(const LightCalls* calls, std::size_t lights, std::size_t i,
                           double (&sums)[4]) {
    const LightCalls* c = calls + (i & (kSamples - 1)) * lights;
    for (std::size_t k = 0; k < lights; ++k) {
        replayCalls(c[k], sums);
    }
}

// The floor: only the library calls of the literal steps, replayed over their arguments,
// one sample's lights per iteration. Each call's result goes into a sum of its own, so the
// calls are as free to overlap as the processor allows.
void libmFloor(benchmark::State& state, int lights) {
    const LightCalls* calls = fixture->calls[lights].data();
    const auto perSample = static_cast<std::size_t>(lights);
    double sums[4] = {};
    std::size_t i = 0;
    for (auto _ : state) {
        replaySampleAt(calls, perSample, i, sums);
        ++i;
    }
    benchmark::DoNotOptimize(sums);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// One power function, pow(h, g), over the recorded layer arguments of the 16-light set: made
// independently, and with each call's exponent waiting on the result of the call before (its
// bits ORed with the previous result's bits ANDed with a zero the compiler cannot see). The
// difference is what a light pays when its power function cannot overlap another one.
volatile std::uint64_t zeroBits = 0;

void layerPower(benchmark::State& state, bool chained) {
    const std::vector<LightCalls>& calls = fixture->calls[16];
    const std::uint64_t zero = zeroBits;
    double previous = 0.0;
    double sum = 0.0;
    std::size_t i = 0;
    for (auto _ : state) {
        const LightCalls& c = calls[i & (calls.size() - 1)];
        double exponent = c.layerExponent;
        if (chained) {
            exponent = std::bit_cast<double>(std::bit_cast<std::uint64_t>(exponent) |
                                             (std::bit_cast<std::uint64_t>(previous) & zero));
        }
        previous = std::pow(c.layerBase, exponent);
        sum += previous;
        ++i;
    }
    benchmark::DoNotOptimize(sum);
}

// Evaluation, floor and baseline side by side: each iteration times one block of samples
// through each of the three in turn, so that all three see the same state of the machine.
// The ratios come from the totals.
void sideBySide(benchmark::State& state, int lights) {
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t kBlock = 64;
    hostsim::setActiveScene(&fixture->scenes[lights]);
    ShaderInstanceHandle* opt = newInstance(fixture->optimised);
    ShaderInstanceHandle* lit = newInstance(fixture->literalSteps);
    const SampleInput* samples = fixture->samples.data();
    const LightCalls* calls = fixture->calls[lights].data();
    const auto perSample = static_cast<std::size_t>(lights);
    ShadingSample record = hostsim::makeSample({}, {}, {}, 0, 0, 0, 0);
    Clock::duration evaluation{};
    Clock::duration floor{};
    Clock::duration literal{};
    double sums[4] = {};
    std::size_t begin = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (std::size_t i = begin; i < begin + kBlock; ++i) {
            shadeSampleAt(fixture->optimised, opt, record, samples, i);
        }
        const Clock::time_point t1 = Clock::now();
        for (const LightCalls* c = calls + begin * perSample;
             c < calls + (begin + kBlock) * perSample; ++c) {
            replayCalls(*c, sums);
        }
        const Clock::time_point t2 = Clock::now();
        for (std::size_t i = begin; i < begin + kBlock; ++i) {
            shadeSampleAt(fixture->literalSteps, lit, record, samples, i);
        }
        const Clock::time_point t3 = Clock::now();
        evaluation += t1 - t0;
        floor += t2 - t1;
        literal += t3 - t2;
        begin = (begin + kBlock) & (kSamples - 1);
    }
    benchmark::DoNotOptimize(sums);
    benchmark::DoNotOptimize(record.color);
    fixture->optimised.table.destroy(opt);
    fixture->literalSteps.table.destroy(lit);
    const double n = static_cast<double>(state.iterations()) * static_cast<double>(kBlock);
    const auto ns = [n](Clock::duration d) {
        return static_cast<double>(
                   std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) /
               n;
    };
    state.counters["eval_ns"] = ns(evaluation);
    state.counters["floor_ns"] = ns(floor);
    state.counters["literal_ns"] = ns(literal);
    state.counters["eval/floor"] = lights > 0 ? ns(evaluation) / ns(floor) : 0.0;
    state.counters["speed-up"] = ns(literal) / ns(evaluation);
}

// Where in a page the host's record starts, for the record-placement benchmark: where the
// normal's first two channels straddle a page boundary, where the colour's do, where the
// luminosity and diffuse levels do, and where the boundary falls just after the colour's first
// two channels, so that no two neighbouring fields straddle it.
constexpr std::size_t kPage = 4096;
constexpr std::size_t kNormalAcrossPage = kPage - offsetof(ShadingSample, normal) - 8;
constexpr std::size_t kColourAcrossPage = kPage - offsetof(ShadingSample, color) - 8;
constexpr std::size_t kLevelsAcrossPage = kPage - offsetof(ShadingSample, luminous) - 8;
constexpr std::size_t kNothingAcrossPage = kPage - offsetof(ShadingSample, color) - 16;
struct RecordPlacement {
    const char* name;   // the benchmark's name after "record_placement/"
    std::size_t offset; // where in a page the record starts
    const char* where;  // the summary's words for it
};
constexpr RecordPlacement kRecordPlacements[] = {
    {"nothing_across", kNothingAcrossPage,
     "a sample where no two neighbouring fields straddle a page"},
    {"normal_across", kNormalAcrossPage, "where the normal's do"},
    {"colour_across", kColourAcrossPage, "where the colour's do"},
    {"levels_across", kLevelsAcrossPage, "where the luminosity and diffuse levels do"},
};

// The names the benchmarks are registered under, by which the summary also finds their runs.
std::string withLights(const std::string& name, int lights) {
    return name + "/lights:" + std::to_string(lights);
}

std::string evaluateName(bool literal, int lights) {
    return withLights(literal ? "evaluate/literal" : "evaluate/optimised", lights);
}

std::string floorName(int lights) {
    return withLights("floor", lights);
}

std::string sideBySideName(int lights) {
    return withLights("side_by_side", lights);
}

std::string recordPlacementName(const RecordPlacement& placement) {
    return std::string("record_placement/") + placement.name;
}

std::string powName(bool chained) {
    return chained ? "pow/chained" : "pow/independent";
}

std::string memoryName() {
    return withLights("memory", kMemoryLights);
}

// What each thread of a scaling benchmark runs.
constexpr const char* kOwnInstance = "own_instance";
constexpr const char* kSharedInstance = "shared_instance";
constexpr const char* kFloorAlone = "floor";

std::string scalingName(const char* work) {
    return withLights(std::string("scaling/") + work, kScalingLights);
}

std::string perCoreScalingName(const char* work) {
    return withLights(std::string("scaling/per_core/") + work, kScalingLights);
}

// One sample after another at `lights` lights, through the module, with the host's record at
// `offset` bytes into a page. The host gives no alignment beyond 8 bytes, and a store that
// straddles a page costs far more than one that does not.
void recordPlacement(benchmark::State& state, int lights, std::size_t offset) {
    hostsim::setActiveScene(&fixture->scenes[lights]);
    ShaderInstanceHandle* instance = newInstance(fixture->optimised);
    const SampleInput* samples = fixture->samples.data();
    struct alignas(kPage) TwoPages {
        unsigned char bytes[2 * kPage];
    };
    const auto pages = std::make_unique<TwoPages>();
    const ShadingSample fresh = hostsim::makeSample({}, {}, {}, 0, 0, 0, 0);
    std::memcpy(pages->bytes + offset, &fresh, sizeof fresh);
    auto* record = reinterpret_cast<ShadingSample*>(pages->bytes + offset);
    std::size_t i = 0;
    for (auto _ : state) {
        shadeSampleAt(fixture->optimised, instance, *record, samples, i);
        ++i;
    }
    benchmark::DoNotOptimize(record->color);
    fixture->optimised.table.destroy(instance);
}

// Heap allocations made by evaluations, counted by the process's interposed allocator.
void countAllocations(benchmark::State& state, int lights) {
    hostsim::setActiveScene(&fixture->scenes[lights]);
    ShaderInstanceHandle* instance = newInstance(fixture->optimised);
    const SampleInput* samples = fixture->samples.data();
    ShadingSample record = hostsim::makeSample({}, {}, {}, 0, 0, 0, 0);
    std::size_t i = 0;
    const std::size_t before = heap::allocations();
    for (auto _ : state) {
        shadeSampleAt(fixture->optimised, instance, record, samples, i);
        ++i;
    }
    const std::size_t made = heap::allocations() - before;
    fixture->optimised.table.destroy(instance);
    state.counters["allocs_per_eval"] =
        static_cast<double>(made) / static_cast<double>(state.iterations());
    state.counters["instance_bytes"] = static_cast<double>(sizeof(ShaderInstance));
}

#if defined(__linux__)
// Each core alone against all cores together. Cores of a shared machine do not run at one
// speed: with the rest of the machine idle, one core may shade a sample in 160 ns while
// another, at the same moment, takes half as long again, and which cores are slow changes
// from one tenth of a second to the next. A single thread's rate is then that of whichever
// core it happens to run on. Here one thread is pinned to each core, and the slices
// alternate: core c alone, then every core at once, for each core in turn. The efficiency
// is the sum over the cores of each one's rate with all running, over the sum of its rate
// alone in the slice just before: what running together costs, with the cores' own
// differences taken out.
class PinnedWorkers {
  public:
    enum class Work { Evaluate, Floor };

    explicit PinnedWorkers(int cores) : rates_(static_cast<std::size_t>(cores)) {
        for (int core = 0; core < cores; ++core) {
            threads_.emplace_back([this, core] { serve(core); });
            pinned_ = pinToCore(threads_.back(), core) && pinned_;
        }
    }

    ~PinnedWorkers() {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) {
            t.join();
        }
    }

    PinnedWorkers(const PinnedWorkers&) = delete;
    PinnedWorkers& operator=(const PinnedWorkers&) = delete;

    // Whether every worker runs on its own core only. A process confined to fewer cores than
    // the machine reports cannot pin to the others, and its rates would then not be a core's.
    bool pinned() const { return pinned_; }

    // Runs `work` on the cores in [first, last) for `slice`; gives each one's samples a second.
    std::vector<double> run(Work work, int first, int last, std::chrono::milliseconds slice) {
        const int count = last - first;
        {
            const std::lock_guard lock(mutex_);
            work_ = work;
            first_ = first;
            last_ = last;
            stop_.store(false);
            started_.store(0);
            finished_.store(0);
            ++generation_;
        }
        wake_.notify_all();
        while (started_.load() < count) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(slice);
        stop_.store(true);
        while (finished_.load() < count) {
            std::this_thread::yield();
        }
        return std::vector<double>(rates_.begin() + first, rates_.begin() + last);
    }

  private:
    static bool pinToCore(std::thread& thread, int core) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(static_cast<std::size_t>(core), &set);
        return pthread_setaffinity_np(thread.native_handle(), sizeof(set), &set) == 0;
    }

    void serve(int core) {
        ShaderInstanceHandle* instance = newInstance(fixture->optimised);
        ShadingSample record = hostsim::makeSample({}, {}, {}, 0, 0, 0, 0);
        std::uint64_t seen = 0;
        for (;;) {
            Work work = Work::Evaluate;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
                if (quit_) {
                    break;
                }
                seen = generation_;
                if (core < first_ || core >= last_) {
                    continue;
                }
                work = work_;
            }
            started_.fetch_add(1);
            const auto t0 = std::chrono::steady_clock::now();
            const std::size_t samples = work == Work::Evaluate
                                            ? shadeUntilStopped(instance, record, core)
                                            : floorUntilStopped(core);
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - t0;
            rates_[static_cast<std::size_t>(core)] = static_cast<double>(samples) / elapsed.count();
            finished_.fetch_add(1);
        }
        fixture->optimised.table.destroy(instance);
    }

    // Blocks of samples between looks at the stop flag.
    static constexpr std::size_t kBlock = 64;

    // Calls `step` on sample after sample from this core's own start in the set, a block at a
    // time, until the run is stopped; gives the number of samples done.
    template <typename Step> std::size_t untilStopped(int core, Step step) const {
        std::size_t i = static_cast<std::size_t>(core) * 97;
        std::size_t done = 0;
        while (!stop_.load(std::memory_order_relaxed)) {
            for (std::size_t k = 0; k < kBlock; ++k, ++i) {
                step(i);
            }
            done += kBlock;
        }
        return done;
    }

    std::size_t shadeUntilStopped(ShaderInstanceHandle* instance, ShadingSample& record,
                                  int core) const {
        const SampleInput* samples = fixture->samples.data();
        const std::size_t done = untilStopped(core, [&](std::size_t i) {
            shadeSampleAt(fixture->optimised, instance, record, samples, i);
        });
        benchmark::DoNotOptimize(record.color);
        return done;
    }

    std::size_t floorUntilStopped(int core) const {
        const LightCalls* calls = fixture->calls[kScalingLights].data();
        const auto perSample = static_cast<std::size_t>(kScalingLights);
        double sums[4] = {};
        const std::size_t done =
            untilStopped(core, [&](std::size_t i) { replaySampleAt(calls, perSample, i, sums); });
        benchmark::DoNotOptimize(sums);
        return done;
    }

    std::vector<double> rates_; // each core's samples a second in the last run it took part in
    std::vector<std::thread> threads_;
    bool pinned_ = true;
    std::mutex mutex_; // guards the run description below, which workers read as they wake
    std::condition_variable wake_;
    std::uint64_t generation_ = 0; // one more for every run
    bool quit_ = false;
    Work work_ = Work::Evaluate;
    int first_ = 0;
    int last_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> started_{0};
    std::atomic<int> finished_{0};
};

// Each iteration: for each core, a slice of it alone, then a slice of all cores together.
void perCoreScaling(benchmark::State& state, PinnedWorkers::Work work) {
    constexpr std::chrono::milliseconds kSlice{20};
    const int cores = coreCount();
    hostsim::setActiveScene(&fixture->scenes[kScalingLights]);
    PinnedWorkers workers(cores);
    if (!workers.pinned()) {
        state.SkipWithError("a worker could not be pinned to its core");
        return;
    }
    double alone = 0.0;
    double together = 0.0;
    double fastest = 0.0;
    double slowest = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        for (int core = 0; core < cores; ++core) {
            const double rate = workers.run(work, core, core + 1, kSlice)[0];
            const double all = workers.run(work, 0, cores, kSlice)[static_cast<std::size_t>(core)];
            alone += rate;
            together += all;
            fastest = std::max(fastest, rate);
            slowest = std::min(slowest, rate);
        }
    }
    state.counters["efficiency"] = together / alone;
    state.counters["fastest_alone_ns"] = 1e9 / fastest;
    state.counters["slowest_alone_ns"] = 1e9 / slowest;
    state.counters["cores"] = cores;
}
#endif

// Collects every run for the summary, and shows them as the console reporter does.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median") {
                continue;
            }
            Entry& e = entries_[{run.run_name.function_name, run.threads}];
            if (aggregate || !e.fromMedian) {
                e.fromMedian = aggregate;
                e.nsPerIteration = run.GetAdjustedRealTime();
                for (const auto& [name, counter] : run.counters) {
                    e.counters[name] = counter.value;
                }
                medians_ = medians_ || aggregate;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        print();
    }

  private:
    struct Entry {
        bool fromMedian = false;
        double nsPerIteration = 0.0;
        std::map<std::string, double> counters;
    };

    // The run of the benchmark registered as `name`, on `threads` threads. The run's full name
    // adds the options it was registered with (real time, iterations, threads), which the
    // summary need not know.
    const Entry* find(const std::string& name, std::int64_t threads = 1) const {
        const auto it = entries_.find({name, threads});
        return it != entries_.end() ? &it->second : nullptr;
    }

    static const char* verdict(bool met) { return met ? "met" : "MISSED"; }

    void print() const {
        std::printf("\nSummary (%s)\n", medians_ ? "medians of the repetitions" : "single runs");
        std::printf("Side by side, on the same blocks of samples:\n");
        std::printf("%6s %14s %10s %14s %11s %14s %9s\n", "lights", "eval ns/sample", "ns/light",
                    "floor ns/smpl", "eval/floor", "literal ns/smp", "speed-up");
        for (int lights : kLightCounts) {
            const Entry* e = find(sideBySideName(lights));
            if (e == nullptr) {
                continue;
            }
            const double eval = counter(*e, "eval_ns");
            std::printf("%6d %14.2f %10s", lights, eval,
                        lights > 0 ? fmt(eval / lights).c_str() : "-");
            if (lights > 0) {
                std::printf(" %14.2f %11.3f", counter(*e, "floor_ns"), counter(*e, "eval/floor"));
            } else {
                std::printf(" %14s %11s", "-", "-");
            }
            std::printf(" %14.2f %8.2fx\n", counter(*e, "literal_ns"), counter(*e, "speed-up"));
        }
        std::printf("Each on its own (ns per sample):\n");
        std::printf("%6s %14s %14s %14s\n", "lights", "evaluate", "floor", "literal");
        for (int lights : kLightCounts) {
            const Entry* eval = find(evaluateName(false, lights));
            const Entry* floor = find(floorName(lights));
            const Entry* lit = find(evaluateName(true, lights));
            if (eval == nullptr || lit == nullptr) {
                continue;
            }
            std::printf("%6d %14.2f %14s %14.2f\n", lights, eval->nsPerIteration,
                        floor != nullptr ? fmt(floor->nsPerIteration).c_str() : "-",
                        lit->nsPerIteration);
        }

        std::printf("\nScaling at %d lights (samples per second, all threads together)\n",
                    kScalingLights);
        std::printf("%8s %16s %11s %16s %11s %16s %11s\n", "threads", "own instance", "efficiency",
                    "shared instance", "efficiency", "floor alone", "efficiency");
        const Entry* ownOne = nullptr;
        const Entry* sharedOne = nullptr;
        const Entry* floorOne = nullptr;
        double ownEfficiencyAtAll = 0.0;
        for (int threads : threadCounts()) {
            const Entry* own = find(scalingName(kOwnInstance), threads);
            const Entry* shared = find(scalingName(kSharedInstance), threads);
            const Entry* floor = find(scalingName(kFloorAlone), threads);
            if (own == nullptr || shared == nullptr || floor == nullptr) {
                continue;
            }
            if (threads == 1) {
                ownOne = own;
                sharedOne = shared;
                floorOne = floor;
            }
            if (ownOne == nullptr || sharedOne == nullptr || floorOne == nullptr) {
                continue;
            }
            const double ownEff = rate(*own) / (threads * rate(*ownOne));
            const double sharedEff = rate(*shared) / (threads * rate(*sharedOne));
            const double floorEff = rate(*floor) / (threads * rate(*floorOne));
            ownEfficiencyAtAll = ownEff;
            std::printf("%8d %16.4g %10.1f%% %16.4g %10.1f%% %16.4g %10.1f%%\n", threads,
                        rate(*own), 100.0 * ownEff, rate(*shared), 100.0 * sharedEff, rate(*floor),
                        100.0 * floorEff);
        }

        const Entry* perCoreOwn = find(perCoreScalingName(kOwnInstance));
        const Entry* perCoreFloor = find(perCoreScalingName(kFloorAlone));
        if (perCoreOwn != nullptr && perCoreFloor != nullptr) {
            std::printf("Against each core's own rate alone (one thread pinned to each core; "
                        "each core alone, then all %g together, slice after slice):\n",
                        counter(*perCoreOwn, "cores"));
            std::printf("  own instance %.1f%% (cores alone %.0f to %.0f ns a sample), floor "
                        "alone %.1f%% (%.0f to %.0f ns)\n",
                        100.0 * counter(*perCoreOwn, "efficiency"),
                        counter(*perCoreOwn, "fastest_alone_ns"),
                        counter(*perCoreOwn, "slowest_alone_ns"),
                        100.0 * counter(*perCoreFloor, "efficiency"),
                        counter(*perCoreFloor, "fastest_alone_ns"),
                        counter(*perCoreFloor, "slowest_alone_ns"));
        }

        // The placements' costs are read against each other, so the line needs every one of them.
        std::string placements;
        bool everyPlacementRan = true;
        for (const RecordPlacement& placement : kRecordPlacements) {
            const Entry* e = find(recordPlacementName(placement));
            if (e == nullptr) {
                everyPlacementRan = false;
                break;
            }
            placements += (placements.empty() ? "" : ", ") + fmt(e->nsPerIteration) + " ns " +
                          placement.where;
        }
        if (everyPlacementRan) {
            std::printf("\nHost record at %d light: %s\n", kPlacementLights, placements.c_str());
        }

        const Entry* independent = find(powName(false));
        const Entry* chained = find(powName(true));
        if (independent != nullptr && chained != nullptr) {
            std::printf("\npow(h, g) on the recorded arguments: %.2f ns a call when the calls are "
                        "independent, %.2f ns when each waits on the one before\n",
                        independent->nsPerIteration, chained->nsPerIteration);
        }

        if (const Entry* allocs = find(memoryName())) {
            std::printf("\nHeap allocations per evaluation: %g; sizeof(ShaderInstance) = %zu "
                        "bytes\n",
                        counter(*allocs, "allocs_per_eval"), sizeof(ShaderInstance));
        }

        std::printf("\nTargets\n");
        for (const auto& [lights, bound] : {std::pair{1, 1.6}, {4, 1.25}, {16, 1.25}}) {
            if (const Entry* e = find(sideBySideName(lights))) {
                const double ratio = counter(*e, "eval/floor");
                std::printf("  eval/floor at %2d lights %.3f <= %.2f: %s\n", lights, ratio, bound,
                            verdict(ratio <= bound));
            }
        }
        if (const Entry* e = find(sideBySideName(4))) {
            const double speedUp = counter(*e, "speed-up");
            std::printf("  speed-up over the literal steps at 4 lights %.2fx >= 1.8x: %s\n",
                        speedUp, verdict(speedUp >= 1.8));
        }
        if (ownEfficiencyAtAll > 0) {
            std::printf("  parallel efficiency at %d threads, own instances %.1f%% >= 90%%: %s\n",
                        threadCounts().back(), 100.0 * ownEfficiencyAtAll,
                        verdict(ownEfficiencyAtAll >= 0.9));
        }
        if (perCoreOwn != nullptr) {
            const double efficiency = counter(*perCoreOwn, "efficiency");
            std::printf("  parallel efficiency at %g threads against each core's rate alone, own "
                        "instances %.1f%% >= 90%%: %s\n",
                        counter(*perCoreOwn, "cores"), 100.0 * efficiency,
                        verdict(efficiency >= 0.9));
        }
    }

    static double counter(const Entry& e, const std::string& name) {
        const auto it = e.counters.find(name);
        return it != e.counters.end() ? it->second : 0.0;
    }

    // Samples a second, from the rate the benchmark library derives from SetItemsProcessed.
    static double rate(const Entry& e) { return counter(e, "items_per_second"); }

    static std::string fmt(double value) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.2f", value);
        return text;
    }

    std::map<std::pair<std::string, std::int64_t>, Entry> entries_;
    bool medians_ = false;

  public:
    static std::vector<int> threadCounts() {
        const int all = coreCount();
        std::vector<int> counts;
        for (int t = 1; t < all; t *= 2) {
            counts.push_back(t);
        }
        counts.push_back(all);
        return counts;
    }
};

void registerBenchmarks() {
    for (int lights : kLightCounts) {
        benchmark::RegisterBenchmark(evaluateName(false, lights).c_str(), evaluateSamples,
                                     &fixture->optimised, lights, false)
            ->UseRealTime();
        benchmark::RegisterBenchmark(evaluateName(true, lights).c_str(), evaluateSamples,
                                     &fixture->literalSteps, lights, false)
            ->UseRealTime();
        if (lights > 0) {
            benchmark::RegisterBenchmark(floorName(lights).c_str(), libmFloor, lights)
                ->UseRealTime();
        }
    }
    for (int lights : kLightCounts) {
        benchmark::RegisterBenchmark(sideBySideName(lights).c_str(), sideBySide, lights)
            ->UseRealTime();
    }
    for (const RecordPlacement& placement : kRecordPlacements) {
        benchmark::RegisterBenchmark(recordPlacementName(placement).c_str(), recordPlacement,
                                     kPlacementLights, placement.offset)
            ->UseRealTime();
    }
    for (bool chained : {false, true}) {
        benchmark::RegisterBenchmark(powName(chained).c_str(), layerPower, chained)->UseRealTime();
    }
    for (int threads : SummaryReporter::threadCounts()) {
        benchmark::RegisterBenchmark(scalingName(kOwnInstance).c_str(), evaluateSamples,
                                     &fixture->optimised, kScalingLights, false)
            ->UseRealTime()
            ->Threads(threads);
        benchmark::RegisterBenchmark(scalingName(kSharedInstance).c_str(), evaluateSamples,
                                     &fixture->optimised, kScalingLights, true)
            ->UseRealTime()
            ->Threads(threads);
        benchmark::RegisterBenchmark(scalingName(kFloorAlone).c_str(), libmFloor, kScalingLights)
            ->UseRealTime()
            ->Threads(threads);
    }
    benchmark::RegisterBenchmark(memoryName().c_str(), countAllocations, kMemoryLights)
        ->Iterations(kMemoryIterations);
#if defined(__linux__)
    benchmark::RegisterBenchmark(perCoreScalingName(kOwnInstance).c_str(), perCoreScaling,
                                 PinnedWorkers::Work::Evaluate)
        ->Iterations(kPerCoreIterations);
    benchmark::RegisterBenchmark(perCoreScalingName(kFloorAlone).c_str(), perCoreScaling,
                                 PinnedWorkers::Work::Floor)
        ->Iterations(kPerCoreIterations);
#endif
}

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
    Fixture f;
    std::string error;
    if (!hostsim::activateShader(testsupport::modulePath(), "korvanthisel", f.optimised, error) ||
        !hostsim::activateShader(testsupport::pathFromEnvironment("KORVANTHISEL_LITERAL_MODULE",
                                                                  KORVANTHISEL_LITERAL_MODULE_PATH),
                                 "korvanthisel", f.literalSteps, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    fixture = &f;
    const bool same = recordAndCompare(f);
    std::printf("Module and literal steps agree bit for bit on all %zu samples at every light "
                "count: %s\n",
                kSamples, same ? "yes" : "NO");
    if (!same) {
        return 1;
    }
    f.sharedInstance = newInstance(f.optimised);
    for (const auto& [lights, calls] : f.calls) {
        if (calls.empty()) {
            continue;
        }
        const auto fixed = std::count_if(calls.begin(), calls.end(), [](const LightCalls& c) {
            return std::bit_cast<std::uint64_t>(c.maskBase) == 0 || c.maskBase == 1.0;
        });
        const auto vanishing = std::count_if(calls.begin(), calls.end(), [](const LightCalls& c) {
            return c.layerExponent * std::log(c.layerBase) < kLayerPowerNegligibleBelow;
        });
        std::printf("%2d lights: %.1f%% of the masking powers have base +0 or 1, %.1f%% of the "
                    "layer powers have g ln h < %g\n",
                    lights, 100.0 * static_cast<double>(fixed) / static_cast<double>(calls.size()),
                    100.0 * static_cast<double>(vanishing) / static_cast<double>(calls.size()),
                    kLayerPowerNegligibleBelow);
    }

    std::fflush(stdout);

    // Defaults for a figure worth quoting: repeated, interleaved runs, medians reported.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    if (!hasFlag(argc, argv, "--benchmark_repetitions")) {
        args.push_back(repetitions.data());
    }
    if (!hasFlag(argc, argv, "--benchmark_enable_random_interleaving")) {
        args.push_back(interleave.data());
    }
    if (!hasFlag(argc, argv, "--benchmark_report_aggregates_only") &&
        !hasFlag(argc, argv, "--benchmark_display_aggregates_only")) {
        args.push_back(aggregates.data());
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    registerBenchmarks();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    f.optimised.table.destroy(f.sharedInstance);
    return 0;
}
