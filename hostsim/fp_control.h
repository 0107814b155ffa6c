// The x87 and SSE control and status registers, read and set directly, for checks that play
// hosts whose threads run in other floating-point states. Free of any test framework.
//
// Every function here is a single register access or a short, fixed sequence of them, with no
// floating-point arithmetic in between, so that the state set is the state the next call meets.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define KORVANTHISEL_HOSTSIM_FP_CONTROL 1
#endif

namespace hostsim {

struct FpControl {
    std::uint16_t x87;   // control word
    std::uint32_t mxcsr; // control bits, and status flags in bits 0 to 5
};

// The state a test program's main thread starts in, and the one evaluation is meant to give
// the same bits in: x87 at 64-bit precision, round to nearest, every exception masked; MXCSR
// round to nearest, no flush-to-zero or denormals-are-zero, every exception masked.
inline constexpr FpControl kDefaultFpControl{0x037F, 0x1F80};

inline constexpr std::uint16_t kX87ExceptionBits = 0x3F;
inline constexpr std::uint16_t kX87ErrorSummary = 0x80;
inline constexpr std::uint32_t kMxcsrFlagBits = 0x3F;
inline constexpr std::uint16_t kX87Inexact = 0x20; // precision flag or mask
inline constexpr std::uint32_t kMxcsrInexact = 0x20;

#if defined(KORVANTHISEL_HOSTSIM_FP_CONTROL)

inline FpControl readFpControl() {
    FpControl state;
    __asm__ volatile("fnstcw %0" : "=m"(state.x87));
    __asm__ volatile("stmxcsr %0" : "=m"(state.mxcsr));
    return state;
}

inline std::uint16_t readX87Status() {
    std::uint16_t status;
    __asm__ volatile("fnstsw %0" : "=m"(status));
    return status;
}

// Loads both registers. Status flags in `state.mxcsr` are raised as given; the x87 flags stay
// as they are (see setX87Flags).
inline void setFpControl(const FpControl& state) {
    __asm__ volatile("fldcw %0" : : "m"(state.x87) : "memory");
    __asm__ volatile("ldmxcsr %0" : : "m"(state.mxcsr) : "memory");
}

// Clears every x87 and MXCSR status flag, leaving both control words as they are.
inline void clearFpFlags() {
    __asm__ volatile("fnclex" : : : "memory");
    std::uint32_t mxcsr;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    mxcsr &= ~kMxcsrFlagBits;
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
}

// Raises the given x87 exception flags, as an earlier operation of the host's would have. Only
// flags that the current control word masks may be given: an unmasked one would be pending.
inline void setX87Flags(std::uint16_t flags) {
    std::uint32_t environment[7];
    __asm__ volatile("fnstenv %0" : "=m"(environment));
    environment[1] |= flags & kX87ExceptionBits;
    __asm__ volatile("fldenv %0" : : "m"(environment) : "memory");
}

// The default state for the length of a scope; the thread's own state comes back at the end.
// For the checks' own arithmetic, which must give the same bits on whatever thread it runs.
class DefaultFpScope {
  public:
    DefaultFpScope() : saved_(readFpControl()) { setFpControl(kDefaultFpControl); }
    ~DefaultFpScope() { setFpControl(saved_); }
    DefaultFpScope(const DefaultFpScope&) = delete;
    DefaultFpScope& operator=(const DefaultFpScope&) = delete;

  private:
    FpControl saved_;
};

#else

class DefaultFpScope {
  public:
    DefaultFpScope() {}
};

#endif

} // namespace hostsim
