/*
 * Plays the host for a module under test and logs the calls it receives, with items written as
 * indices into the case's lights. reset loads a case; lookup hands out the service whose first and
 * next walk the scene, illuminate answers for a light, and these four append to one shared log.
 * checkWalk then compares the log with the calls a full walk makes. All state is global and
 * unlocked, so one case runs at a time.
 */
#include "checking/recording_host.h"

#include <cstring>
#include <sstream>
#include <utility>

#include "checking/bit_compare.h"
#include "checking/sample_text.h"

namespace recording_host {

namespace {

// The case's lights, and the stand-in host's scene that answers for them.
std::vector<Light> caseLights;
// Holds one light for each entry of caseLights, in the same order, so an index found in one is
// valid in the other.
hostsim::Scene caseScene;
bool offered = true;
std::vector<Call> log;

const ItemInfoService kService{first, next};

std::size_t indexOf(ItemId item) {
    if (item == nullptr) {
        return kNoItem;
    }
    const hostsim::Light* light = hostsim::lightOf(item);
    const hostsim::Light* begin = caseScene.lights.data();
    // A light's index is its offset from the start of the scene's vector; the range test keeps an
    // item from elsewhere from being taken for one of the case's lights.
    if (light == nullptr || light < begin || light >= begin + caseScene.lights.size()) {
        return kForeignItem;
    }
    return static_cast<std::size_t>(light - begin);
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
    caseScene.lights.clear();
    for (const Light& l : lights) {
        switch (l.answer) {
        case Light::Answer::Listed:
            caseScene.lights.push_back(testsupport::listedLight(l.listed));
            break;
        case Light::Answer::Nothing:
            caseScene.lights.push_back(testsupport::listedLight({{0, 0, 0}, {0, 0, 0}}));
            break;
        case Light::Answer::StandIn:
            caseScene.lights.push_back(l.standIn);
            break;
        }
    }
    caseLights = std::move(lights);
    offered = serviceOffered;
    log.clear();
}

void clearCalls() {
    log.clear();
}

// A reference to the live log: a later host call, clearCalls or reset changes what it shows.
const std::vector<Call>& calls() {
    return log;
}

const hostsim::Scene& scene() {
    return caseScene;
}

void* HOST_CALL lookup(const char* serviceName, std::int32_t useMode) {
    Call call;
    call.kind = Call::Kind::Lookup;
    call.service = serviceName != nullptr ? serviceName : "(null)";
    call.number = useMode;
    log.push_back(call);
    // The cast only fits the untyped return; kService is const, so writing through the pointer
    // would be undefined.
    return offered ? const_cast<ItemInfoService*>(&kService) : nullptr;
}

ItemId HOST_CALL first(std::int32_t type, ItemId item) {
    Call call;
    call.kind = Call::Kind::First;
    call.number = type;
    call.item = indexOf(item);
    // The case's scene is the one active while the stand-in host answers.
    const hostsim::ActiveScene active(caseScene);
    const ItemId answer = hostsim::itemInfoService().first(type, item);
    call.handed = indexOf(answer);
    log.push_back(call);
    return answer;
}

ItemId HOST_CALL next(ItemId item) {
    Call call;
    call.kind = Call::Kind::Next;
    call.item = indexOf(item);
    const ItemId answer = hostsim::itemInfoService().next(item);
    call.handed = indexOf(answer);
    log.push_back(call);
    return answer;
}

std::int32_t HOST_CALL illuminate(ItemId light, const Vec3* position, Vec3* direction,
                                  Vec3* colour) {
    Call call;
    call.kind = Call::Kind::Illuminate;
    call.item = indexOf(light);
    // Logged and answered with 0 before anything is dereferenced, so a null argument ends up as a
    // mismatch in checkWalk rather than a crash.
    call.nullPointer = position == nullptr || direction == nullptr || colour == nullptr;
    if (call.nullPointer) {
        log.push_back(call);
        return 0;
    }
    call.point = *position;
    call.outputsAtZero =
        testsupport::isPositiveZero(*direction) && testsupport::isPositiveZero(*colour);
    call.vectorsOn16Bytes = on16Bytes(position) && on16Bytes(direction) && on16Bytes(colour);
    log.push_back(call);
    // The size test comes first to keep the index in range. For a silent light, returning without
    // touching the outputs leaves the caller's zeros in place, which is what seenBySteps gives for
    // it.
    if (call.item >= caseLights.size() || caseLights[call.item].answer == Light::Answer::Nothing) {
        return 0;
    }
    return hostsim::illuminate(light, position, direction, colour);
}

std::vector<testsupport::LightSample> seenBySteps() {
    return seenBySteps(caseLights);
}

std::vector<testsupport::LightSample> seenBySteps(const std::vector<Light>& lights) {
    std::vector<testsupport::LightSample> out;
    for (const Light& l : lights) {
        out.push_back(l.answer == Light::Answer::Listed
                          ? l.listed
                          : testsupport::LightSample{{0, 0, 0}, {0, 0, 0}});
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

std::string checkWalk(const Vec3& point) {
    // The calls a walk of n lights makes, in order.
    std::vector<Call> want;
    // For two lights the list is first -> L0, illuminate L0, next -> L1, illuminate L1, next ->
    // null, so n lights make 1 + 2n calls. An empty scene expects only first -> null.
    Call firstCall;
    firstCall.kind = Call::Kind::First;
    firstCall.number = ITEM_TYPE_LIGHT;
    firstCall.handed = caseScene.lights.empty() ? kNoItem : 0;
    want.push_back(firstCall);
    for (std::size_t i = 0; i < caseScene.lights.size(); ++i) {
        Call query;
        query.kind = Call::Kind::Illuminate;
        query.item = i;
        query.point = point;
        query.outputsAtZero = true;
        want.push_back(query);
        Call nextCall;
        nextCall.kind = Call::Kind::Next;
        nextCall.item = i;
        nextCall.handed = i + 1 < caseScene.lights.size() ? i + 1 : kNoItem;
        want.push_back(nextCall);
    }

    // Runs to the longer of the two lists, so that a walk cut short and one that goes on too long
    // are both reported, at the first call that differs.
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
        // sameVec lets not-a-number coordinates match whatever their payload. vectorsOn16Bytes is
        // logged but takes no part in this comparison.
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
