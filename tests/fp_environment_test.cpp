// Evaluation in the floating-point states that host threads run in: x87 precision and
// rounding, flush-to-zero, denormals-are-zero and directed rounding in MXCSR, exceptions
// unmasked. Each state shades the same random and adversarial samples as the default state,
// bit for bit, without a trap, and finds its control state as it left it after every call.
// A module file loaded in such a state shades as one loaded in the default state, and the
// host's callbacks meet the module's state. On 32-bit Windows also with the stack misaligned
// at entry and the record off its alignment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ios>
#include <sstream>
#include <string>
#include <vector>

#include "adversarial_set.h"
#include "checking/bit_compare.h"
#include "checking/sample_text.h"
#include "checking/steps.h"
#include "hostsim/fp_control.h"
#include "reference/oracle.h"
#include "sample_draw.h"
#include "test_support.h"
#include "worked_sample.h"

#if defined(KORVANTHISEL_HOSTSIM_FP_CONTROL)

namespace {

using hostsim::FpControl;
using hostsim::kDefaultFpControl;
using testsupport::LightSample;
using testsupport::SampleInput;

// A host thread's floating-point state.
struct HostState {
    const char* name;
    FpControl control;
};

// x87 control words: precision in bits 8-9, rounding in bits 10-11, masks in bits 0-5.
// MXCSR: masks in bits 7-12, rounding in bits 13-14, denormals-are-zero bit 6, flush-to-zero
// bit 15.
const HostState kHostStates[] = {
    {"x87 precision 24", {0x007F, 0x1F80}},
    {"x87 precision 53 (a new Windows thread)", {0x027F, 0x1F80}},
    {"x87 precision 64, every flag of the host raised", {0x037F, 0x1F80}},
    {"x87 rounding up", {0x0B7F, 0x1F80}},
    {"x87 rounding down", {0x077F, 0x1F80}},
    {"x87 rounding toward zero", {0x0F7F, 0x1F80}},
    {"MXCSR flush-to-zero", {0x037F, 0x9F80}},
    {"MXCSR denormals-are-zero", {0x037F, 0x1FC0}},
    {"MXCSR rounding up", {0x037F, 0x5F80}},
    {"MXCSR rounding down", {0x037F, 0x3F80}},
    {"MXCSR rounding toward zero", {0x037F, 0x7F80}},
    {"both units rounding down, as fesetround sets it", {0x077F, 0x3F80}},
    {"x87 invalid, zero-divide and overflow unmasked", {0x1332, 0x1F80}},
    {"x87 every exception unmasked", {0x0340, 0x1F80}},
    {"MXCSR invalid, zero-divide and overflow unmasked", {0x037F, 0x1900}},
    {"MXCSR every exception unmasked", {0x037F, 0x0000}},
    {"exceptions unmasked in both units", {0x1332, 0x1900}},
    {"everything at once", {0x0C40, 0xE040}},
};

std::string hex(unsigned value) {
    std::ostringstream os;
    os << "0x" << std::hex << std::uppercase << value;
    return os.str();
}

std::string describe(const HostState& host) {
    return std::string(host.name) + " (x87 " + hex(host.control.x87) + ", MXCSR " +
           hex(host.control.mxcsr) + ")";
}

// The first samples of the set the module is compared with the literal steps on.
using Case = testsupport::AdversarialCase;

std::vector<Case> drawCases() {
    testsupport::AdversarialSet set(0.5, 0.7);
    std::vector<Case> cases(4500);
    for (Case& c : cases) {
        c = set.next();
    }
    return cases;
}

// What a call wrote, and the state the host found right after it.
struct Outcome {
    ShadingSample record;
    double layerDepth;
    FpControl hostControl; // as the registers held the host's state, just before the call
    FpControl control;     // just after it
    std::uint16_t x87Status;
};

// How the host enters the module: directly, or (32-bit x86 only) with its stack pointer the
// given number of bytes below a 16-byte boundary at the call.
using Caller = void (*)(ShaderEvaluateFunc* evaluate, ShaderInstanceHandle* instance,
                        ShadingSample* record, unsigned misalignment);

void callDirectly(ShaderEvaluateFunc* evaluate, ShaderInstanceHandle* instance,
                  ShadingSample* record, unsigned) {
    evaluate(instance, record);
}

#if defined(__i386__)
void callMisaligned(ShaderEvaluateFunc* evaluate, ShaderInstanceHandle* instance,
                    ShadingSample* record, unsigned misalignment) {
    struct {
        ShaderEvaluateFunc* evaluate;
        ShaderInstanceHandle* instance;
        ShadingSample* record;
        unsigned misalignment;
    } call{evaluate, instance, record, misalignment};
    // Arguments on the stack, removed by the caller; esi and ebx survive the call.
    __asm__ volatile("movl %%esp, %%esi\n\t"
                     "andl $-16, %%esp\n\t"
                     "subl $16, %%esp\n\t"
                     "subl 12(%%ebx), %%esp\n\t"
                     "movl 4(%%ebx), %%eax\n\t"
                     "movl %%eax, 0(%%esp)\n\t"
                     "movl 8(%%ebx), %%eax\n\t"
                     "movl %%eax, 4(%%esp)\n\t"
                     "call *0(%%ebx)\n\t"
                     "movl %%esi, %%esp"
                     :
                     : "b"(&call)
                     : "eax", "ecx", "edx", "esi", "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3",
                       "xmm4", "xmm5", "xmm6", "xmm7");
}
#endif

// How the host makes the call: through which caller, with the stack how far below a 16-byte
// boundary, and with the record how many bytes past an 8-byte one.
struct Entry {
    Caller caller;
    unsigned stackMisalignment;
    std::size_t recordOffset;
};
constexpr Entry kDirectEntry{callDirectly, 0, 0};

// Puts the host's state in place (its control words, and the inexact flag raised in both units
// where the host masks it, as an earlier operation of its own would have left it), makes the
// call, reads the state back, then returns the thread to the state it had, with no flags.
[[gnu::noinline]] void callIn(const FpControl& host, const Entry& entry,
                              ShaderEvaluateFunc* evaluate, ShaderInstanceHandle* instance,
                              ShadingSample* record, FpControl& before, FpControl& after,
                              std::uint16_t& x87Status) {
    const FpControl thread = hostsim::readFpControl();
    hostsim::clearFpFlags();
    hostsim::setX87Flags(host.x87 & hostsim::kX87Inexact);
    hostsim::setFpControl({host.x87, host.mxcsr | ((host.mxcsr >> 7) & hostsim::kMxcsrInexact)});
    before = hostsim::readFpControl();
    entry.caller(evaluate, instance, record, entry.stackMisalignment);
    after = hostsim::readFpControl();
    x87Status = hostsim::readX87Status();
    hostsim::clearFpFlags();
    hostsim::setFpControl({thread.x87, thread.mxcsr & ~hostsim::kMxcsrFlagBits});
}

class FpEnvironmentTest : public testsupport::ShaderTest {
  protected:
    void SetUp() override {
        ShaderTest::SetUp();
        instance_ = create();
        ASSERT_NE(instance_, nullptr);
        cases_ = drawCases();
        for (const Case& c : cases_) {
            expected_.push_back(run(c, kDefaultFpControl, kDirectEntry));
        }
    }

    Outcome run(const Case& c, const FpControl& host, const Entry& entry) {
        scene.lights = c.scene.lights;
        instance_->lambertShare = c.a;
        instance_->lobeWeight = c.b;
        alignas(16) unsigned char storage[sizeof(ShadingSample) + 16];
        auto* record = reinterpret_cast<ShadingSample*>(storage + entry.recordOffset);
        const ShadingSample fields = testsupport::recordOf(c.in);
        std::memcpy(static_cast<void*>(record), &fields, sizeof(fields));
        Outcome out;
        callIn(host, entry, shader.table.evaluate, instance_, record, out.hostControl, out.control,
               out.x87Status);
        std::memcpy(&out.record, static_cast<const void*>(record), sizeof(out.record));
        out.layerDepth = instance_->layerDepth;
        return out;
    }

    // Shades every case in `host` through `caller`, and checks each call's output against the
    // default state's and the state the host finds after it against the one it set.
    void expectSameAsDefault(const std::string& what, const FpControl& host, const Entry& entry) {
        const auto hostX87Flags = static_cast<std::uint16_t>(host.x87 & hostsim::kX87Inexact);
        const std::uint32_t hostMxcsrFlags = (host.mxcsr >> 7) & hostsim::kMxcsrInexact;
        const auto unmasked = static_cast<std::uint16_t>(~host.x87 & hostsim::kX87ExceptionBits);
        for (std::size_t i = 0; i < cases_.size(); ++i) {
            const Case& c = cases_[i];
            const Outcome got = run(c, host, entry);
            const Outcome& want = expected_[i];
            const bool sameOutput =
                std::memcmp(&got.record, &want.record, sizeof(got.record)) == 0 &&
                testsupport::sameBits(got.layerDepth, want.layerDepth);
            EXPECT_TRUE(sameOutput)
                << what << ", sample " << i << ": " << testsupport::describe(c) << std::hexfloat
                << "\ncolour " << got.record.color << ", default state " << want.record.color
                << "\nlevels " << got.record.luminous << " " << got.record.diffuse << " "
                << got.record.specular << ", default state " << want.record.luminous << " "
                << want.record.diffuse << " " << want.record.specular << "\nlayer depth "
                << got.layerDepth << ", default state " << want.layerDepth;
            EXPECT_EQ(hex(got.control.x87), hex(got.hostControl.x87)) << what << ", sample " << i;
            EXPECT_EQ(hex(got.control.mxcsr & ~hostsim::kMxcsrFlagBits),
                      hex(got.hostControl.mxcsr & ~hostsim::kMxcsrFlagBits))
                << what << ", sample " << i;
            EXPECT_EQ(got.control.mxcsr & hostMxcsrFlags, hostMxcsrFlags)
                << what << ", sample " << i << ": the host's raised MXCSR flag was cleared";
            EXPECT_EQ(got.x87Status & hostX87Flags, hostX87Flags)
                << what << ", sample " << i << ": the host's raised x87 flag was cleared";
            EXPECT_EQ(got.x87Status & (unmasked | hostsim::kX87ErrorSummary), 0)
                << what << ", sample " << i << ": x87 status " << hex(got.x87Status)
                << " leaves an exception pending under the host's control word";
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }

    std::vector<Case> cases_;
    std::vector<Outcome> expected_;
    ShaderInstance* instance_ = nullptr;
};

TEST_F(FpEnvironmentTest, EveryHostStateGivesTheDefaultStatesBitsAndGetsItsStateBack) {
    for (const HostState& host : kHostStates) {
        expectSameAsDefault(describe(host), host.control, kDirectEntry);
    }
}

// The logarithm evaluation takes from load time is formed in the module's state too: a module
// file loaded on a thread in another state shades as one loaded in the default state, and
// loading it under unmasked exceptions does not trap (the logarithm raises inexact).
TEST_F(FpEnvironmentTest, AModuleLoadedInAHostsStateShadesAsOneLoadedInTheDefaultState) {
    static const HostState loadStates[] = {
        {"MXCSR rounding down", {0x037F, 0x3F80}},
        {"MXCSR rounding up", {0x037F, 0x5F80}},
        {"x87 precision 24, rounding down", {0x047F, 0x1F80}},
        {"both units rounding toward zero, flush-to-zero", {0x0F7F, 0xFF80}},
        {"every exception unmasked in both units", {0x0340, 0x0000}},
    };
    for (const HostState& load : loadStates) {
        shader.module.reset(); // unloads the module file
        const FpControl thread = hostsim::readFpControl();
        hostsim::setFpControl(load.control);
        std::string error;
        const bool loaded =
            hostsim::activateShader(testsupport::modulePath(), "korvanthisel", shader, error);
        hostsim::setFpControl(thread);
        ASSERT_TRUE(loaded) << error;
        ASSERT_EQ(shader.table.newTime(instance_, 0, 0.0), nullptr);
        expectSameAsDefault("loaded in " + describe(load) + ", shading in the default state",
                            kDefaultFpControl, kDirectEntry);
    }
}

// A host that offers no item service is shaded as a scene without lights, and that path runs
// in the module's state as much as any other: the layer depth, and the sign of a zero channel,
// are those of the default state.
TEST_F(FpEnvironmentTest, WithoutAnItemServiceEveryHostStateGivesTheDefaultStatesBits) {
    hostsim::setItemInfoOffered(false);
    ASSERT_EQ(shader.table.newTime(instance_, 0, 0.0), nullptr);
    static const SampleInput samples[] = {
        {{0, 0, 0}, {0, 1, 0}, {0.8, 0.6, 0.4}, 0.3, 1, 1, 0.5},
        {{0, 0, 0}, {0, 1, 0}, {-0.5, 0.25, -1e-300}, 0.3, 1, 1, 0.5},
        {{1, 2, 3}, {0, 0, 1}, {0.1, -0.2, 0.3}, 0.999, 0.7, 0.3, 0.2},
        {{0, 0, 0}, {0, 1, 0}, {-1, -1, -1}, testsupport::kNaN, -1, 1, 0.5},
    };
    for (const SampleInput& in : samples) {
        const Case c{in, {}, 0.5, 0.7};
        const Outcome want = run(c, kDefaultFpControl, kDirectEntry);
        for (const HostState& host : kHostStates) {
            const Outcome got = run(c, host.control, kDirectEntry);
            EXPECT_TRUE(std::memcmp(&got.record, &want.record, sizeof(got.record)) == 0 &&
                        testsupport::sameBits(got.layerDepth, want.layerDepth))
                << "no item service, " << describe(host) << ": " << testsupport::describe(in)
                << std::hexfloat << "\ncolour " << got.record.color << ", default state "
                << want.record.color << "\nlayer depth " << got.layerDepth << ", default state "
                << want.layerDepth;
            EXPECT_EQ(hex(got.control.mxcsr & ~hostsim::kMxcsrFlagBits),
                      hex(got.hostControl.mxcsr & ~hostsim::kMxcsrFlagBits))
                << "no item service, " << describe(host);
        }
    }
}

// Status flags raised by evaluation stay raised when the host's MXCSR already held the module's
// control bits, whatever flags it had raised itself; when the module had to change MXCSR, the
// host gets its own value back whole. The sample's only light arrives straight along the
// normal, which makes the layer factor 0/0 and raises the invalid flag.
TEST_F(FpEnvironmentTest, FlagsRaisedByEvaluationStayWhereTheHostsControlBitsWereTheModules) {
    constexpr std::uint32_t kInvalid = 0x01;
    struct FlagCase {
        std::uint32_t hostMxcsr;
        std::uint32_t flagsAfter; // the flags the host must find raised after the call
        bool exactly;             // and no others
    };
    static const FlagCase cases[] = {
        {0x1F80, kInvalid, false},
        {0x1FA0, 0x20 | kInvalid, false},
        {0x1F90, 0x10 | kInvalid, false},
        {0x1FBE, 0x3E | kInvalid, false},
        {0x3FA0, 0x20, true},
        {0x9F80, 0x00, true},
    };
    testsupport::fillScene(scene, {{{0.0, -1.0, 0.0}, {1.0, 1.0, 1.0}}});
    for (const FlagCase& f : cases) {
        ShadingSample record =
            testsupport::recordOf({{0, 0, 0}, {0, 1, 0}, {0.8, 0.6, 0.4}, 0.5, 1, 1, 0.5});
        const FpControl thread = hostsim::readFpControl();
        hostsim::clearFpFlags();
        hostsim::setFpControl({thread.x87, f.hostMxcsr});
        shader.table.evaluate(instance_, &record);
        const FpControl after = hostsim::readFpControl();
        hostsim::clearFpFlags();
        hostsim::setFpControl({thread.x87, thread.mxcsr & ~hostsim::kMxcsrFlagBits});
        const std::uint32_t flags = after.mxcsr & hostsim::kMxcsrFlagBits;
        EXPECT_EQ(hex(f.exactly ? flags : flags & f.flagsAfter), hex(f.flagsAfter))
            << "host MXCSR " << hex(f.hostMxcsr) << ", MXCSR after the call " << hex(after.mxcsr);
        EXPECT_EQ(hex(after.mxcsr & ~hostsim::kMxcsrFlagBits),
                  hex(f.hostMxcsr & ~hostsim::kMxcsrFlagBits))
            << "host MXCSR " << hex(f.hostMxcsr);
    }
}

// The state the host's illuminate callback was last called in.
FpControl seenByIlluminate{};
int32_t HOST_CALL stateRecordingIlluminate(ItemId light, const Vec3* position, Vec3* direction,
                                           Vec3* colour) {
    seenByIlluminate = hostsim::readFpControl();
    return hostsim::illuminate(light, position, direction, colour);
}

// The host's own functions that evaluation calls run in the module's state, not the host's.
TEST_F(FpEnvironmentTest, TheHostsCallbacksRunInTheModulesState) {
    const FpControl host{0x0C40, 0xE040}; // everything at once
    testsupport::fillScene(scene, {{{0.0, -0.6, -0.8}, {1.0, 1.0, 1.0}}});
    ShaderInstance* instance = create();
    ASSERT_NE(instance, nullptr);
    ShadingSample record = testsupport::recordOf({{0, 0, 0}, {0, 1, 0}, {1, 1, 1}, 0.5, 1, 1, 0.5});
    record.illuminate = stateRecordingIlluminate;
    seenByIlluminate = FpControl{};
    FpControl before{};
    FpControl after{};
    std::uint16_t status = 0;
    callIn(host, kDirectEntry, shader.table.evaluate, instance, &record, before, after, status);
    EXPECT_EQ(hex(seenByIlluminate.mxcsr & ~hostsim::kMxcsrFlagBits), hex(0x1F80));
#if defined(_WIN32)
    EXPECT_EQ(hex(seenByIlluminate.x87), hex(0x037F));
#endif
}

// ---------------------------------------------------------------------------------------------
// Host callbacks that change the state and do not put it back
// ---------------------------------------------------------------------------------------------

// What a slipping callback does to the thread after it has answered: it loads these control
// bits into one register and leaves the status flags as they are.
struct Slip {
    const char* name;
    enum class Unit { Mxcsr, X87 } unit;
    std::uint32_t control;
};

const Slip kSlips[] = {
    {"MXCSR rounding toward zero", Slip::Unit::Mxcsr, 0x7F80},
    {"MXCSR flush-to-zero and denormals-are-zero", Slip::Unit::Mxcsr, 0x9FC0},
    {"MXCSR invalid, zero-divide and overflow unmasked", Slip::Unit::Mxcsr, 0x1900},
    {"MXCSR every exception unmasked", Slip::Unit::Mxcsr, 0x0000},
#if defined(_WIN32)
    {"x87 precision 24", Slip::Unit::X87, 0x007F},
    {"x87 rounding down", Slip::Unit::X87, 0x077F},
    {"x87 every exception unmasked", Slip::Unit::X87, 0x0340},
#endif
};

// The slip the test's callbacks make, and which of them makes it; none by default.
enum class Slipping { None, Illuminate, First, Next };
const char* nameOf(Slipping who) {
    switch (who) {
    case Slipping::Illuminate:
        return "illuminate";
    case Slipping::First:
        return "first";
    case Slipping::Next:
        return "next";
    case Slipping::None:
        break;
    }
    return "none";
}
Slipping slipping = Slipping::None;
const Slip* activeSlip = nullptr;

void slipIf(Slipping who) {
    if (slipping != who || activeSlip == nullptr) {
        return;
    }
    const FpControl now = hostsim::readFpControl();
    if (activeSlip->unit == Slip::Unit::Mxcsr) {
        hostsim::setFpControl(
            {now.x87, activeSlip->control | (now.mxcsr & hostsim::kMxcsrFlagBits)});
    } else {
        // As a host's runtime does before it unmasks x87 exceptions, so that no raised flag
        // is left pending under the new control word.
        __asm__ volatile("fnclex" : : : "memory");
        hostsim::setFpControl({static_cast<std::uint16_t>(activeSlip->control), now.mxcsr});
    }
}

// The stand-in host's answers, each followed by the slip when it is that callback's turn.
int32_t HOST_CALL slippingIlluminate(ItemId light, const Vec3* position, Vec3* direction,
                                     Vec3* colour) {
    const int32_t answer = hostsim::illuminate(light, position, direction, colour);
    slipIf(Slipping::Illuminate);
    return answer;
}
ItemId HOST_CALL slippingFirst(int32_t type, ItemId item) {
    const ItemId answer = hostsim::itemInfoService().first(type, item);
    slipIf(Slipping::First);
    return answer;
}
ItemId HOST_CALL slippingNext(ItemId item) {
    const ItemId answer = hostsim::itemInfoService().next(item);
    slipIf(Slipping::Next);
    return answer;
}
const ItemInfoService kSlippingItems{slippingFirst, slippingNext};

void* HOST_CALL slippingLookup(const char* serviceName, int32_t useMode) {
    return hostsim::hostLookup(serviceName, useMode) != nullptr
               ? const_cast<ItemInfoService*>(&kSlippingItems)
               : nullptr;
}

// Realistic samples lit by distant lights whose answers are copies and products by 1 of normal
// numbers, the same bits in any state the slip leaves the host's next callbacks in.
struct LitSample {
    SampleInput in;
    std::vector<hostsim::Light> lights;
};

std::vector<LitSample> drawLitSamples(std::size_t lightCount) {
    testsupport::Draw draw(0x5eed0000u + lightCount);
    const auto unit = [&draw] {
        Vec3 v{draw.uniform(-1, 1), draw.uniform(-1, 1), draw.uniform(-1, 1)};
        const double k = 1.0 / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return Vec3{v.x * k, v.y * k, v.z * k};
    };
    std::vector<LitSample> samples(60);
    for (LitSample& s : samples) {
        s.in = {{draw.uniform(-5, 5), draw.uniform(-5, 5), draw.uniform(-5, 5)},
                unit(),
                {draw.uniform(-0.2, 1), draw.uniform(0, 1), draw.uniform(0, 1)},
                draw.uniform(0, 1),
                draw.uniform(0, 1),
                draw.uniform(0, 1),
                draw.uniform(0.01, 1)};
        for (std::size_t k = 0; k < lightCount; ++k) {
            hostsim::Light light;
            light.direction = unit();
            light.colour = {draw.uniform(0, 2), draw.uniform(0, 2), draw.uniform(0, 2)};
            s.lights.push_back(light);
        }
    }
    return samples;
}

class SlippingCallbackTest : public testsupport::ShaderTest {
  protected:
    SlippingCallbackTest() : ShaderTest(slippingLookup) {}

    void TearDown() override {
        slipping = Slipping::None;
        activeSlip = nullptr;
        ShaderTest::TearDown();
    }

    Outcome run(ShaderInstance* instance, const LitSample& s, const FpControl& host) {
        scene.lights = s.lights;
        ShadingSample record = testsupport::recordOf(s.in);
        record.illuminate = slippingIlluminate;
        Outcome out;
        callIn(host, kDirectEntry, shader.table.evaluate, instance, &record, out.hostControl,
               out.control, out.x87Status);
        out.record = record;
        out.layerDepth = instance->layerDepth;
        return out;
    }
};

// Whichever callback slips, on one light, one run of lights and many, the module's own steps
// run in its state: the colour is the one a well-behaved host gets, nothing traps, and the host
// finds the control state it entered with, also when that was the module's own.
TEST_F(SlippingCallbackTest, ACallbackThatChangesTheStateChangesNeitherTheColourNorTheHostsState) {
    static const HostState hostStates[] = {
        {"the module's own state", {0x037F, 0x1F80}},
        {"flush-to-zero, denormals-are-zero, x87 precision 53", {0x027F, 0x9FC0}},
        {"MXCSR rounding down", {0x037F, 0x3F80}},
        {"exceptions unmasked in both units", {0x1332, 0x1900}},
    };
    static const std::size_t lightCounts[] = {1, 5, 37};
    static const Slipping callbacks[] = {Slipping::Illuminate, Slipping::First, Slipping::Next};
    ShaderInstance* instance = create();
    ASSERT_NE(instance, nullptr);
    for (const std::size_t lightCount : lightCounts) {
        const std::vector<LitSample> samples = drawLitSamples(lightCount);
        std::vector<Outcome> wellBehaved;
        slipping = Slipping::None;
        for (const LitSample& s : samples) {
            wellBehaved.push_back(run(instance, s, kDefaultFpControl));
        }
        for (const HostState& host : hostStates) {
            for (const Slipping who : callbacks) {
                for (const Slip& slip : kSlips) {
                    slipping = who;
                    activeSlip = &slip;
                    for (std::size_t i = 0; i < samples.size(); ++i) {
                        const Outcome got = run(instance, samples[i], host.control);
                        const Outcome& want = wellBehaved[i];
                        const std::string what = std::string(nameOf(who)) + " slips into " +
                                                 slip.name + " (" + hex(slip.control) + "), " +
                                                 std::to_string(lightCount) + " lights, host in " +
                                                 describe(host) + ", sample " + std::to_string(i) +
                                                 ": " + testsupport::describe(samples[i].in);
                        EXPECT_TRUE(std::memcmp(&got.record, &want.record, sizeof(got.record)) ==
                                        0 &&
                                    testsupport::sameBits(got.layerDepth, want.layerDepth))
                            << what << std::hexfloat << "\ncolour " << got.record.color
                            << ", well-behaved host " << want.record.color << "\nlayer depth "
                            << got.layerDepth << ", well-behaved host " << want.layerDepth;
                        EXPECT_EQ(hex(got.control.mxcsr & ~hostsim::kMxcsrFlagBits),
                                  hex(got.hostControl.mxcsr & ~hostsim::kMxcsrFlagBits))
                            << what;
#if defined(_WIN32)
                        EXPECT_EQ(hex(got.control.x87), hex(got.hostControl.x87)) << what;
#endif
                        if (::testing::Test::HasFailure()) {
                            return;
                        }
                    }
                }
            }
        }
    }
}

// The comparison above is with the state evaluation is meant for: the one a test program's
// main thread starts in. The suites run again on a new Windows thread, nothing changed, which
// starts at x87 precision 53 as a host's render threads do.
TEST_F(FpEnvironmentTest, TheThreadRunsInTheStateItIsMeantToMeet) {
    const FpControl now = hostsim::readFpControl();
    EXPECT_EQ(hex(now.mxcsr & ~hostsim::kMxcsrFlagBits), hex(kDefaultFpControl.mxcsr));
#if defined(_WIN32) && defined(KORVANTHISEL_TESTS_ON_NEW_THREAD)
    EXPECT_EQ(hex(now.x87), hex(0x027F));
#elif defined(_WIN32)
    EXPECT_EQ(hex(now.x87), hex(kDefaultFpControl.x87));
#endif
}

#if defined(__i386__)
// The 32-bit host keeps its stack aligned to 4 bytes only, and may hand over a record that
// sits 4 bytes off an 8-byte boundary.
TEST_F(FpEnvironmentTest, AMisalignedStackOrRecordGivesTheSameBits) {
    const FpControl threadStart{0x027F, 0x1F80};
    for (const FpControl& host : {kDefaultFpControl, threadStart}) {
        for (const unsigned misalignment : {4u, 8u, 12u}) {
            expectSameAsDefault("stack " + std::to_string(misalignment) +
                                    " bytes below a 16-byte boundary, x87 " + hex(host.x87),
                                host, Entry{callMisaligned, misalignment, 0});
        }
        expectSameAsDefault("record at 4 mod 8, x87 " + hex(host.x87), host,
                            Entry{callDirectly, 0, 4});
    }
}
#endif

} // namespace

#endif
