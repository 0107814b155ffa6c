/*
 * Measures samples a second on chosen cores, with one long-lived worker thread for each core.
 * run() describes a run under the mutex, raises the generation and wakes the workers; those in its
 * range work until the stop flag is set, store their rates and count themselves finished. run()
 * waits for as many starts and finishes as it chose cores, so runs must follow one another and
 * never overlap.
 */
#include "bench/pinned_workers.h"

#if defined(__linux__)

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include "bench/benchmark_names.h"
#include "bench/floor.h"

namespace bench {

namespace {

// Blocks of samples between looks at the stop flag.
constexpr std::size_t kBlock = 64;

bool pinToCore(std::thread& thread, int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(static_cast<std::size_t>(core), &set);
    return pthread_setaffinity_np(thread.native_handle(), sizeof(set), &set) == 0;
}

} // namespace

PinnedWorkers::PinnedWorkers(Workload& w, int cores)
    : workload_(w), rates_(static_cast<std::size_t>(cores)) {
    for (int core = 0; core < cores; ++core) {
        threads_.emplace_back([this, core] { serve(core); });
        // The call stands before && so that every worker is pinned, even after an earlier one has
        // failed.
        pinned_ = pinToCore(threads_.back(), core) && pinned_;
    }
}

PinnedWorkers::~PinnedWorkers() {
    {
        // Under the mutex, a worker that has tested its wait condition but not yet gone to sleep
        // cannot miss the change.
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) {
        t.join();
    }
}

std::vector<double> PinnedWorkers::run(Work work, int first, int last,
                                       std::chrono::milliseconds slice) {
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
    // The slice begins once every chosen worker has started, so the time to wake them is not taken
    // out of it.
    while (started_.load() < count) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(slice);
    stop_.store(true);
    while (finished_.load() < count) {
        std::this_thread::yield();
    }
    // Each worker stores its rate before it raises finished_, so the rates copied here are this
    // run's.
    return std::vector<double>(rates_.begin() + first, rates_.begin() + last);
}

void PinnedWorkers::serve(int core) {
    const hostsim::ActiveScene active(workload_.scenes.at(kScalingLights));
    ShaderInstanceHandle* instance = newInstance(workload_.optimised);
    ShadingSample record = hostsim::makeSample({});
    std::uint64_t seen = 0;
    for (;;) {
        Work work = Work::Evaluate;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
            if (quit_) {
                break;
            }
            // Noted before the range test: a worker left out of this run would otherwise find the
            // generation new again and spin instead of sleeping.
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
        // Divided by the worker's own time, not the slice, since it finishes its block after the
        // stop: 6400 samples in 0.02 s give 320000 a second.
        rates_[static_cast<std::size_t>(core)] = static_cast<double>(samples) / elapsed.count();
        finished_.fetch_add(1);
    }
    workload_.optimised.table.destroy(instance);
}

template <typename Step> std::size_t PinnedWorkers::untilStopped(int core, Step step) const {
    // Cores start at different samples: core 0 at 0, core 1 at 97, core 2 at 194.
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

std::size_t PinnedWorkers::shadeUntilStopped(ShaderInstanceHandle* instance, ShadingSample& record,
                                             int core) const {
    const hostsim::ActivatedShader& shader = workload_.optimised;
    const SampleInput* samples = workload_.samples.data();
    const std::size_t done = untilStopped(
        core, [&](std::size_t i) { shadeSampleAt(shader, instance, record, samples, i); });
    benchmark::DoNotOptimize(record.color);
    return done;
}

std::size_t PinnedWorkers::floorUntilStopped(int core) const {
    const LightCalls* calls = workload_.calls.at(kScalingLights).data();
    const auto perSample = static_cast<std::size_t>(kScalingLights);
    double sums[4] = {};
    const std::size_t done =
        untilStopped(core, [&](std::size_t i) { replaySampleAt(calls, perSample, i, sums); });
    benchmark::DoNotOptimize(sums);
    return done;
}

} // namespace bench

#endif
