/*
 * Collects benchmark results as they are reported and prints a summary with a verdict on each
 * target that was measured. ReportRuns() keeps one entry for each pair of benchmark name and
 * thread count, preferring medians, and passes the runs on to the console reporter. Finalize()
 * then prints the tables, which look their entries up by the names in benchmark_names.h. A
 * benchmark that did not run has no entry, and the rows or lines that need it are left out. The
 * efficiency found by the scaling table is handed on to the targets.
 */
#include "bench/summary.h"

#include <cstdio>

#include "bench/benchmark_names.h"
#include "bench/workload.h"
#include "module/shader_instance.h"

namespace bench {

namespace {

// The figures the summary holds to a target.
enum class Figure {
    EvalOverFloor,      // side by side at `lights`: evaluation's time over the floor's
    SpeedUpOverLiteral, // side by side at `lights`: the literal steps' time over evaluation's
    ScalingEfficiency,  // own instances on every core, against one thread's rate times the cores
    PerCoreEfficiency,  // own instances on every core, against each core's own rate alone
};

struct Target {
    Figure figure;
    int lights;   // the light count the figure is measured at
    double bound; // at most this for EvalOverFloor, at least this for the others
};

// Read in this order by printTargets(). With 4 lights, an evaluation of 120 ns over a floor of 100
// ns gives 1.2, which is within the bound of 1.25.
constexpr Target kTargets[] = {
    {Figure::EvalOverFloor, 1, 1.6},
    {Figure::EvalOverFloor, 4, 1.25},
    {Figure::EvalOverFloor, 16, 1.25},
    {Figure::SpeedUpOverLiteral, 4, 1.8},
    {Figure::ScalingEfficiency, kScalingLights, 0.9},
    {Figure::PerCoreEfficiency, kScalingLights, 0.9},
};

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

// Gives a string, so that a column can hold either a number or "-" under the same %s.
std::string fmt(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

} // namespace

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // A run that ended in an error leaves no entry: if a worker cannot be pinned, for
        // instance, the per-core lines are missing rather than wrong.
        if (run.error_occurred) {
            continue;
        }
        const bool aggregate = run.run_type == Run::RT_Aggregate;
        // Repetitions also yield aggregates such as the mean and the standard deviation, which
        // must not overwrite the median.
        if (aggregate && run.aggregate_name != "median") {
            continue;
        }
        // The key uses the bare function name with the thread count beside it, so one scaling
        // benchmark has a separate entry for each number of threads.
        Entry& e = entries_[{run.run_name.function_name, run.threads}];
        // A median replaces whatever is there, and a single run replaces only another single run.
        // With repetitions of 10, 12 and 11 the entry holds 11 as the last run, then the median
        // 11, and no later single run can displace it.
        if (aggregate || !e.fromMedian) {
            e.fromMedian = aggregate;
            e.nsPerIteration = run.GetAdjustedRealTime();
            for (const auto& [name, counter] : run.counters) {
                e.counters[name] = counter.value;
            }
            // Once set it stays set, and the heading then speaks of medians.
            medians_ = medians_ || aggregate;
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

void SummaryReporter::Finalize() {
    // The base class finishes its own output first, so the summary comes after it.
    ConsoleReporter::Finalize();
    print();
}

// Returns null when nothing was recorded under that name and thread count. The pointer leads into
// entries_, which the printing methods, being const, leave unchanged.
const SummaryReporter::Entry* SummaryReporter::find(const std::string& name,
                                                    std::int64_t threads) const {
    const auto it = entries_.find({name, threads});
    return it != entries_.end() ? &it->second : nullptr;
}

// A counter that the entry lacks reads as 0.0.
double SummaryReporter::counter(const Entry& e, const std::string& name) {
    const auto it = e.counters.find(name);
    return it != e.counters.end() ? it->second : 0.0;
}

double SummaryReporter::rate(const Entry& e) {
    return counter(e, "items_per_second");
}

void SummaryReporter::print() const {
    std::printf("\nSummary (%s)\n", medians_ ? "medians of the repetitions" : "single runs");
    printSideBySide();
    printEachOnItsOwn();
    // Has to run before printTargets(), which needs its result and does not work it out again.
    const double ownEfficiencyAtAll = printScaling();
    printPerCoreScaling();
    printRecordPlacement();
    printPowerChain();
    printAllocations();
    printTargets(ownEfficiencyAtAll);
}

void SummaryReporter::printSideBySide() const {
    std::printf("Side by side, on the same blocks of samples:\n");
    std::printf("%6s %14s %10s %14s %11s %14s %9s\n", "lights", "eval ns/sample", "ns/light",
                "floor ns/smpl", "eval/floor", "literal ns/smp", "speed-up");
    for (int lights : kLightCounts) {
        const Entry* e = find(sideBySideName(lights));
        if (e == nullptr) {
            continue;
        }
        const double eval = counter(*e, "eval_ns");
        // With no lights there is nothing to divide by, so the time per light becomes "-".
        std::printf("%6d %14.2f %10s", lights, eval, lights > 0 ? fmt(eval / lights).c_str() : "-");
        // The floor's columns are dashed out for zero lights too; the widths match the other
        // branch, 14 and 11, to keep the literal columns in line.
        if (lights > 0) {
            std::printf(" %14.2f %11.3f", counter(*e, "floor_ns"), counter(*e, "eval/floor"));
        } else {
            std::printf(" %14s %11s", "-", "-");
        }
        std::printf(" %14.2f %8.2fx\n", counter(*e, "literal_ns"), counter(*e, "speed-up"));
    }
}

void SummaryReporter::printEachOnItsOwn() const {
    std::printf("Each on its own (ns per sample):\n");
    std::printf("%6s %14s %14s %14s\n", "lights", "evaluate", "floor", "literal");
    for (int lights : kLightCounts) {
        const Entry* eval = find(evaluateName(false, lights));
        const Entry* floor = find(floorName(lights));
        const Entry* lit = find(evaluateName(true, lights));
        // Evaluation and literal steps are both required for a row, while a missing floor only
        // leaves a "-" in its column.
        if (eval == nullptr || lit == nullptr) {
            continue;
        }
        std::printf("%6d %14.2f %14s %14.2f\n", lights, eval->nsPerIteration,
                    floor != nullptr ? fmt(floor->nsPerIteration).c_str() : "-",
                    lit->nsPerIteration);
    }
}

// Prints a row for each thread count that has all three results and returns the own-instance
// efficiency of the last row printed, or 0.0 if there was none.
double SummaryReporter::printScaling() const {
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
        // The single-thread rates are the base of every efficiency, so the row for one thread must
        // come before the others; a row met without that base is skipped.
        if (threads == 1) {
            ownOne = own;
            sharedOne = shared;
            floorOne = floor;
        }
        if (ownOne == nullptr || sharedOne == nullptr || floorOne == nullptr) {
            continue;
        }
        // The rate counts all threads together: 2 million samples a second on one thread and 7.2
        // million on four give 7.2 / (4 * 2) = 0.9.
        const double ownEff = rate(*own) / (threads * rate(*ownOne));
        const double sharedEff = rate(*shared) / (threads * rate(*sharedOne));
        const double floorEff = rate(*floor) / (threads * rate(*floorOne));
        ownEfficiencyAtAll = ownEff;
        std::printf("%8d %16.4g %10.1f%% %16.4g %10.1f%% %16.4g %10.1f%%\n", threads, rate(*own),
                    100.0 * ownEff, rate(*shared), 100.0 * sharedEff, rate(*floor),
                    100.0 * floorEff);
    }
    return ownEfficiencyAtAll;
}

void SummaryReporter::printPerCoreScaling() const {
    const Entry* own = find(perCoreScalingName(kOwnInstance));
    const Entry* floor = find(perCoreScalingName(kFloorAlone));
    // The two figures are printed as a comparison, so one without the other prints nothing.
    if (own == nullptr || floor == nullptr) {
        return;
    }
    // Counters are stored as doubles, which is why the number of cores is printed with %g.
    std::printf("Against each core's own rate alone (one thread pinned to each core; "
                "each core alone, then all %g together, slice after slice):\n",
                counter(*own, "cores"));
    std::printf("  own instance %.1f%% (cores alone %.0f to %.0f ns a sample), floor "
                "alone %.1f%% (%.0f to %.0f ns)\n",
                100.0 * counter(*own, "efficiency"), counter(*own, "fastest_alone_ns"),
                counter(*own, "slowest_alone_ns"), 100.0 * counter(*floor, "efficiency"),
                counter(*floor, "fastest_alone_ns"), counter(*floor, "slowest_alone_ns"));
}

void SummaryReporter::printRecordPlacement() const {
    // The placements' costs are read against each other, so the line needs every one of them.
    std::string placements;
    for (const RecordPlacement& placement : kRecordPlacements) {
        const Entry* e = find(recordPlacementName(placement));
        if (e == nullptr) {
            return;
        }
        // The separator goes in front of every placement but the first, so the list has no comma
        // at its end.
        placements +=
            (placements.empty() ? "" : ", ") + fmt(e->nsPerIteration) + " ns " + placement.where;
    }
    std::printf("\nHost record at %d light: %s\n", kPlacementLights, placements.c_str());
}

void SummaryReporter::printPowerChain() const {
    const Entry* independent = find(powName(false));
    const Entry* chained = find(powName(true));
    // Only the difference between the two times tells anything, so both are required.
    if (independent != nullptr && chained != nullptr) {
        std::printf("\npow(h, g) on the recorded arguments: %.2f ns a call when the calls are "
                    "independent, %.2f ns when each waits on the one before\n",
                    independent->nsPerIteration, chained->nsPerIteration);
    }
}

void SummaryReporter::printAllocations() const {
    if (const Entry* allocs = find(memoryName())) {
        // The size is fixed when this program is compiled; only the allocation count comes from
        // the benchmark.
        std::printf("\nHeap allocations per evaluation: %g; sizeof(ShaderInstance) = %zu bytes\n",
                    counter(*allocs, "allocs_per_eval"), sizeof(ShaderInstance));
    }
}

void SummaryReporter::printTargets(double ownEfficiencyAtAll) const {
    std::printf("\nTargets\n");
    const Entry* perCoreOwn = find(perCoreScalingName(kOwnInstance));
    // A target whose benchmark was not run prints no line, so it counts neither as met nor as
    // missed.
    for (const Target& target : kTargets) {
        switch (target.figure) {
        case Figure::EvalOverFloor:
            if (const Entry* e = find(sideBySideName(target.lights))) {
                const double ratio = counter(*e, "eval/floor");
                // The verdict uses the unrounded ratio: 1.2504 is shown as 1.250 and still misses
                // a bound of 1.25.
                std::printf("  eval/floor at %2d lights %.3f <= %.2f: %s\n", target.lights, ratio,
                            target.bound, verdict(ratio <= target.bound));
            }
            break;
        case Figure::SpeedUpOverLiteral:
            if (const Entry* e = find(sideBySideName(target.lights))) {
                const double speedUp = counter(*e, "speed-up");
                // Here larger is better, so the comparison runs the other way from the floor's.
                std::printf("  speed-up over the literal steps at %d lights %.2fx >= %gx: %s\n",
                            target.lights, speedUp, target.bound, verdict(speedUp >= target.bound));
            }
            break;
        case Figure::ScalingEfficiency:
            // Zero is what printScaling() returns when it printed no row.
            if (ownEfficiencyAtAll > 0) {
                std::printf("  parallel efficiency at %d threads, own instances %.1f%% >= %g%%: "
                            "%s\n",
                            threadCounts().back(), 100.0 * ownEfficiencyAtAll, 100.0 * target.bound,
                            verdict(ownEfficiencyAtAll >= target.bound));
            }
            break;
        case Figure::PerCoreEfficiency:
            // Unlike the case above, this efficiency comes ready-made from the benchmark's own
            // counter, as a fraction that is scaled to percent only for printing.
            if (perCoreOwn != nullptr) {
                const double efficiency = counter(*perCoreOwn, "efficiency");
                std::printf("  parallel efficiency at %g threads against each core's rate "
                            "alone, own instances %.1f%% >= %g%%: %s\n",
                            counter(*perCoreOwn, "cores"), 100.0 * efficiency, 100.0 * target.bound,
                            verdict(efficiency >= target.bound));
            }
            break;
        }
    }
}

} // namespace bench
