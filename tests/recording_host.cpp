/*
 * Plays the host for the module: it answers item and light queries from a per-case list of lights
 * and logs each call with its arguments and answer. reset installs the lights and empties the log,
 * clearCalls empties the log alone, and checkWalk and transcript read what has gathered since. The
 * lights, the flag and the log are globals without a lock, so calls have to come from one thread
 * at a time.
 */
#include "recording_host.h"

#include <cstring>
#include <sstream>
#include <utility>

#include "bit_compare.h"
#include "sample_text.h"

namespace recording_host {

namespace {

// Holds at most kMaxLights entries, which reset enforces, so an index into it is a valid index
// into items too.
std::vector<Light> caseLights;
bool offered = true;
std::vector<Call> log;

// Items are the addresses of these bytes; nothing else is a light of this host.
unsigned char items[kMaxLights];

const ItemInfoService kService{first, next};

// Compares addresses one by one because subtracting a pointer from outside the array would be
// undefined. A slot past the current case's lights still gets its index, so callers compare the
// result with caseLights.size() themselves.
std::size_t indexOf(ItemId item) {
    if (item == nullptr) {
        return kNoItem;
    }
    for (std::size_t i = 0; i < kMaxLights; ++i) {
        if (item == &items[i]) {
            return i;
        }
    }
    return kForeignItem;
}

// An index equal to the number of lights gives null, which is how a walk ends.
ItemId itemAt(std::size_t index) {
    return index < caseLights.size() ? &items[index] : nullptr;
}

bool on16Bytes(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % 16 == 0;
}

std::string itemText(std::size_t index) {
    if (index == kNoItem) {
        return "null";
    }
    if (index == kForeignItem) {
        return "foreign item";
    }
    return "L" + std::to_string(index);
}

} // namespace

void reset(std::vector<Light> lights, bool serviceOffered) {
    if (lights.size() > kMaxLights) {
        lights.resize(kMaxLights);
    }
    caseLights = std::move(lights);
    offered = serviceOffered;
    log.clear();
}

void clearCalls() {
    log.clear();
}

// Refers to the live log: later calls add to it and reset or clearCalls empties it, so copy what
// has to last.
const std::vector<Call>& calls() {
    return log;
}

// The name and mode are logged but do not affect the answer, which depends on the flag given to
// reset alone.
void* HOST_CALL lookup(const char* serviceName, std::int32_t useMode) {
    Call call;
    call.kind = Call::Kind::Lookup;
    call.service = serviceName != nullptr ? serviceName : "(null)";
    call.number = useMode;
    log.push_back(call);
    return offered ? const_cast<ItemInfoService*>(&kService) : nullptr;
}

ItemId HOST_CALL first(std::int32_t type, ItemId item) {
    Call call;
    call.kind = Call::Kind::First;
    call.number = type;
    call.item = indexOf(item);
    const ItemId answer = type == ITEM_TYPE_LIGHT && item == nullptr ? itemAt(0) : nullptr;
    call.handed = indexOf(answer);
    log.push_back(call);
    return answer;
}

ItemId HOST_CALL next(ItemId item) {
    Call call;
    call.kind = Call::Kind::Next;
    call.item = indexOf(item);
    // Null and foreign items fail this test only while kNoItem and kForeignItem are no smaller
    // than kMaxLights. With two lights, item 1 asks itemAt(2) and gets null.
    const ItemId answer = call.item < caseLights.size() ? itemAt(call.item + 1) : nullptr;
    call.handed = indexOf(answer);
    log.push_back(call);
    return answer;
}

std::int32_t HOST_CALL illuminate(ItemId light, const Vec3* position, Vec3* direction,
                                  Vec3* colour) {
    Call call;
    call.kind = Call::Kind::Illuminate;
    call.item = indexOf(light);
    call.nullPointer = position == nullptr || direction == nullptr || colour == nullptr;
    if (call.nullPointer) {
        log.push_back(call);
        return 0;
    }
    call.point = *position;
    // Read before the answer is written below, since afterwards the caller's starting values are
    // gone.
    call.outputsAtZero =
        testsupport::isPositiveZero(*direction) && testsupport::isPositiveZero(*colour);
    call.vectorsOn16Bytes = on16Bytes(position) && on16Bytes(direction) && on16Bytes(colour);
    // Logged ahead of the range check, so a query for a null or foreign item still shows up in the
    // log.
    log.push_back(call);
    if (call.item >= caseLights.size()) {
        return 0;
    }
    const Light& l = caseLights[call.item];
    switch (l.answer) {
    case Light::Answer::Listed:
        *direction = l.listed.direction;
        *colour = l.listed.colour;
        break;
    // Leaves both outputs as the caller set them yet still returns 1, so a caller that skipped
    // zeroing them would shade with stale values.
    case Light::Answer::Nothing:
        break;
    case Light::Answer::StandIn:
        hostsim::lightAt(l.standIn, *position, *direction, *colour);
        break;
    }
    return 1;
}

std::vector<reference::LightSample> seenBySteps() {
    return seenBySteps(caseLights);
}

// Zeros match a Nothing light because the caller's outputs are expected to be zero beforehand. The
// result describes a case made of Listed and Nothing lights.
std::vector<reference::LightSample> seenBySteps(const std::vector<Light>& lights) {
    std::vector<reference::LightSample> out;
    for (const Light& l : lights) {
        out.push_back(l.answer == Light::Answer::Listed
                          ? l.listed
                          : reference::LightSample{{0, 0, 0}, {0, 0, 0}});
    }
    return out;
}

std::string text(const Call& call) {
    switch (call.kind) {
    case Call::Kind::Lookup:
        return "lookup(" + call.service + ", " + std::to_string(call.number) + ")";
    case Call::Kind::First:
        return "first(" + std::to_string(call.number) + ", " + itemText(call.item) + ") -> " +
               itemText(call.handed);
    case Call::Kind::Next:
        return "next(" + itemText(call.item) + ") -> " + itemText(call.handed);
    case Call::Kind::Illuminate:
        if (call.nullPointer) {
            return "illuminate(" + itemText(call.item) + ", a null pointer)";
        }
        return "illuminate(" + itemText(call.item) + ", " + testsupport::text(call.point) +
               (call.outputsAtZero ? "" : ", outputs not zero") + ")";
    }
    return "";
}

std::string transcript() {
    std::string out;
    for (const Call& call : log) {
        out += text(call) + "\n";
    }
    return out;
}

// Builds 2n + 1 expected calls for n lights; two lights give first -> L0, illuminate L0, next ->
// L1, illuminate L1, next -> null. The log must hold that walk alone, so a lookup left in it
// counts as a mismatch. Returns the first difference, or an empty text.
std::string checkWalk(const Vec3& point) {
    // The calls a walk of n lights makes, in order.
    std::vector<Call> want;
    Call firstCall;
    firstCall.kind = Call::Kind::First;
    firstCall.number = ITEM_TYPE_LIGHT;
    firstCall.handed = caseLights.empty() ? kNoItem : 0;
    want.push_back(firstCall);
    for (std::size_t i = 0; i < caseLights.size(); ++i) {
        Call query;
        query.kind = Call::Kind::Illuminate;
        query.item = i;
        query.point = point;
        query.outputsAtZero = true;
        want.push_back(query);
        Call nextCall;
        nextCall.kind = Call::Kind::Next;
        nextCall.item = i;
        nextCall.handed = i + 1 < caseLights.size() ? i + 1 : kNoItem;
        want.push_back(nextCall);
    }

    // Runs to the end of the longer list, so that missing calls and surplus calls are both
    // reported.
    for (std::size_t k = 0; k < want.size() || k < log.size(); ++k) {
        const std::string where = "call " + std::to_string(k) + ": ";
        if (k >= log.size()) {
            return where + "missing, expected " + text(want[k]);
        }
        if (k >= want.size()) {
            return where + text(log[k]) + " after the walk ended";
        }
        const Call& got = log[k];
        const Call& exp = want[k];
        const bool same =
            got.kind == exp.kind && got.number == exp.number && got.item == exp.item &&
            got.handed == exp.handed && got.nullPointer == exp.nullPointer &&
            got.outputsAtZero == exp.outputsAtZero && testsupport::sameVec(got.point, exp.point);
        if (!same) {
            return where + text(got) + ", expected " + text(exp);
        }
    }
    return "";
}

} // namespace recording_host
