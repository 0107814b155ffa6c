// Each family of benchmarks registers itself with the benchmark library under the names in
// benchmark_names.h. The workload must be set first: the benchmarks keep references into it.
#pragma once

namespace bench {

// evaluate/optimised, evaluate/literal and floor, at every light count.
void registerEvaluation();
// side_by_side: evaluation, floor and literal steps on the same blocks, at every light count.
void registerSideBySide();
// record_placement: the host's record at several places against a page boundary.
void registerRecordPlacement();
// pow: the layer power, independent calls and calls that wait on each other.
void registerPowerChain();
// fp_guard: the module against the module built without its floating-point guard, side by
// side, in the default state and a host's.
void registerFpGuard();
// scaling: own instances, one shared instance and the floor, at every thread count.
void registerScaling();
// memory: heap allocations per evaluation.
void registerAllocationCount();
// scaling/per_core: each core alone against all cores together; on Linux only.
void registerPerCoreScaling();

} // namespace bench
