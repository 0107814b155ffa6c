// The summary printed after the runs: every ratio the benchmarks give, read from their runs
// (with repetitions, from the medians), and the targets those ratios are held to.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Collects every run for the summary, and shows them as the console reporter does.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

  private:
    struct Entry {
        bool fromMedian = false;
        double nsPerIteration = 0.0;
        std::map<std::string, double> counters;
    };

    // The run of the benchmark registered as `name`, on `threads` threads. The run's full name
    // adds the options it was registered with (real time, iterations, threads), which the
    // summary need not know.
    const Entry* find(const std::string& name, std::int64_t threads = 1) const;
    // The run's counter `name`, or 0 when it has none.
    static double counter(const Entry& e, const std::string& name);
    // Samples a second, from the rate the benchmark library derives from SetItemsProcessed.
    static double rate(const Entry& e);

    void print() const;
    void printSideBySide() const;
    void printEachOnItsOwn() const;
    // Gives the efficiency with own instances at the most threads that ran, or 0 if none did.
    double printScaling() const;
    void printPerCoreScaling() const;
    void printRecordPlacement() const;
    void printPowerChain() const;
    void printAllocations() const;
    void printTargets(double ownEfficiencyAtAll) const;

    std::map<std::pair<std::string, std::int64_t>, Entry> entries_;
    bool medians_ = false;
};

} // namespace bench
