// One worker thread pinned to each core, so that each core's rate alone is set against its own
// rate with every core busy: the cores of a shared machine do not run at one speed. Linux only.
#pragma once

#if defined(__linux__)

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/workload.h"

namespace bench {

class PinnedWorkers {
  public:
    // Shading samples through the module with an instance of the worker's own, or replaying
    // the floor's calls, at the scaling benchmarks' light count.
    enum class Work { Evaluate, Floor };

    // Starts one worker on each of the cores [0, cores), each with `w`'s scene at that light
    // count active on it.
    PinnedWorkers(Workload& w, int cores);
    ~PinnedWorkers();

    PinnedWorkers(const PinnedWorkers&) = delete;
    PinnedWorkers& operator=(const PinnedWorkers&) = delete;

    // Whether every worker runs on its own core only. A process confined to fewer cores than
    // the machine reports cannot pin to the others, and its rates would then not be a core's.
    bool pinned() const { return pinned_; }

    // Runs `work` on the cores in [first, last) for `slice`; gives each one's samples a second.
    std::vector<double> run(Work work, int first, int last, std::chrono::milliseconds slice);

  private:
    void serve(int core);

    // Calls `step` on sample after sample from this core's own start in the set, a block at a
    // time, until the run is stopped; gives the number of samples done.
    template <typename Step> std::size_t untilStopped(int core, Step step) const;
    std::size_t shadeUntilStopped(ShaderInstanceHandle* instance, ShadingSample& record,
                                  int core) const;
    std::size_t floorUntilStopped(int core) const;

    Workload& workload_;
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

} // namespace bench

#endif
