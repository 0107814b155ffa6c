// A host that shows what the module does with it. It is the stand-in host's item service and
// lights, with every call the module makes (the service lookup, first, next, illuminate)
// written down in order on the way through, and lights that answer as each case says.
//
// Free of any test framework, so that the fuzzer shares it with the tests. The module's
// callbacks carry no context, so there is one such host per process: one case at a time, on
// one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "checking/steps.h"
#include "host/item_info.h"
#include "host/shading_sample.h"
#include "hostsim/scene.h"

namespace recording_host {

// How illuminate answers for one light.
struct Light {
    enum class Answer {
        Listed,  // writes `listed` bit for bit, at whatever point
        Nothing, // writes nothing: direction and colour stay as they come
        StandIn, // answers as the stand-in host's light `standIn`
    };
    Answer answer = Answer::Listed;
    testsupport::LightSample listed{};
    hostsim::Light standIn{};

    static Light answering(const testsupport::LightSample& sample) {
        return Light{Answer::Listed, sample, {}};
    }
    static Light silent() { return Light{Answer::Nothing, {}, {}}; }
    static Light standingIn(const hostsim::Light& light) {
        return Light{Answer::StandIn, {}, light};
    }
};

// Stands for an item argument or answer: no item (null), or one this host never handed out.
inline constexpr std::size_t kNoItem = SIZE_MAX;
inline constexpr std::size_t kForeignItem = SIZE_MAX - 1;

struct Call {
    enum class Kind { Lookup, First, Next, Illuminate };
    Kind kind = Kind::Lookup;
    std::string service;           // Lookup: the name asked for
    std::int32_t number = 0;       // Lookup: the use mode; First: the item type
    std::size_t item = kNoItem;    // First, Next: the item passed; Illuminate: the light
    std::size_t handed = kNoItem;  // First, Next: the item handed back
    Vec3 point{0.0, 0.0, 0.0};     // Illuminate: the query point
    bool nullPointer = false;      // Illuminate: a null point, direction or colour
    bool outputsAtZero = false;    // Illuminate: direction and colour came as +0, +0, +0
    bool vectorsOn16Bytes = false; // Illuminate: all three vectors start on 16-byte boundaries
};

// Makes `lights` the case's list and forgets the calls so far. Without `serviceOffered` the
// lookup answers null.
void reset(std::vector<Light> lights, bool serviceOffered = true);
void clearCalls();
const std::vector<Call>& calls();

// The host's callbacks, for activation, the table's time step and the sample record.
void* HOST_CALL lookup(const char* serviceName, std::int32_t useMode);
ItemId HOST_CALL first(std::int32_t type, ItemId item);
ItemId HOST_CALL next(ItemId item);
std::int32_t HOST_CALL illuminate(ItemId light, const Vec3* position, Vec3* direction,
                                  Vec3* colour);

// The lights as the literal steps see them, for lists without stand-in lights: a light that
// writes nothing is seen with direction and colour zero, as the queries start them. Of the
// case's list, or of `lights`.
std::vector<testsupport::LightSample> seenBySteps();
std::vector<testsupport::LightSample> seenBySteps(const std::vector<Light>& lights);

// A call as text, such as "first(1, null) -> L0" or "illuminate(L2, (0, 0.05, 0))".
std::string text(const Call& call);
// All calls so far, one per line.
std::string transcript();

// Checks that the calls since the last reset or clearCalls are exactly the walk of this
// case's list: first(1, null), then for each light in turn illuminate at `point` (any two
// not-a-number components count as equal) with direction and colour at zero, and next; and
// that next's null ends it. Returns what first differs, or an empty text.
std::string checkWalk(const Vec3& point);

// The stand-in host's scene behind the case's lights, where a light that writes nothing
// answers zero: the steps run on it see what the module sees.
const hostsim::Scene& scene();

} // namespace recording_host
