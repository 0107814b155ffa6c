// The names the benchmarks are registered under, by which the summary also finds their runs,
// and the settings that are part of those names.
#pragma once

#include <cstddef>
#include <string>

#include "host/shading_sample.h"

namespace bench {

constexpr int kScalingLights = 4;
constexpr int kMemoryLights = 16;
constexpr int kPlacementLights = 1;

inline std::string withLights(const std::string& name, int lights) {
    return name + "/lights:" + std::to_string(lights);
}

inline std::string evaluateName(bool literal, int lights) {
    return withLights(literal ? "evaluate/literal" : "evaluate/optimised", lights);
}

inline std::string floorName(int lights) {
    return withLights("floor", lights);
}

inline std::string sideBySideName(int lights) {
    return withLights("side_by_side", lights);
}

inline std::string powName(bool chained) {
    return chained ? "pow/chained" : "pow/independent";
}

// The guard's cost in the named host state.
inline std::string fpGuardName(const char* state, int lights) {
    return withLights(std::string("fp_guard/") + state, lights);
}

inline std::string memoryName() {
    return withLights("memory", kMemoryLights);
}

// What each thread of a scaling benchmark runs.
constexpr const char* kOwnInstance = "own_instance";
constexpr const char* kSharedInstance = "shared_instance";
constexpr const char* kFloorAlone = "floor";

inline std::string scalingName(const char* work) {
    return withLights(std::string("scaling/") + work, kScalingLights);
}

inline std::string perCoreScalingName(const char* work) {
    return withLights(std::string("scaling/per_core/") + work, kScalingLights);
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

inline std::string recordPlacementName(const RecordPlacement& placement) {
    return std::string("record_placement/") + placement.name;
}

} // namespace bench
