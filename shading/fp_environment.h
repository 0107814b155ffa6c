// The module's own floating-point environment, held while it computes for the host.
//
// Host threads run in many floating-point states: x87 precision 24 or 53, directed rounding,
// flush-to-zero and denormals-are-zero, exceptions unmasked. Evaluation is meant to give the
// same bits in all of them, and the steps make infinities and not-a-numbers on purpose, so the
// host's state must decide neither the results nor whether the host traps. While a guard
// lives, the thread runs in the module's state:
//   - MXCSR 0x1F80: round to nearest, flush-to-zero and denormals-are-zero off, every
//     exception masked;
//   - on Windows also the x87 control word 0x037F: 64-bit precision, round to nearest, every
//     exception masked. The C runtime's pow and log compute on the x87 unit there and take its
//     precision and rounding; this is the state they give their best results in. Elsewhere
//     nothing the module does or calls uses the x87 unit, and its control word is not touched.
// When the guard ends, the host's control state is back exactly as it was. A register that
// already holds the module's value is neither set nor restored.
//
// The host's functions that evaluation calls are meant to leave the state as they found it.
// One that does not must decide neither the colour nor whether the module traps: before the
// steps that follow the host's answers, holdModuleFpState() puts back the control bits it
// changed.
//
// Status flags. MXCSR goes back whole when it was changed, so the host's flags are as they
// were; when it already held the module's control bits, flags that evaluation raised stay
// raised, as after any C library call. The x87 flags evaluation raised stay raised, except
// where they would trap: a flag raised while masked, under a host control word that unmasks
// it, would raise that exception at the host's next x87 instruction, so such flags are cleared
// before the host's control word goes back. The host's own flags are always kept.
//
// Built with KORVANTHISEL_WITHOUT_FP_GUARD defined, the guard and the hold do nothing: the
// benchmarks build such a module beside the real one to measure what they cost.
#pragma once

#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && !defined(KORVANTHISEL_WITHOUT_FP_GUARD)
#define KORVANTHISEL_FP_GUARD_SSE 1
#if defined(_WIN32)
#define KORVANTHISEL_FP_GUARD_X87 1
#endif
#endif

namespace fp_registers {

inline constexpr std::uint32_t kModuleMxcsr = 0x1F80;
inline constexpr std::uint16_t kModuleX87Control = 0x037F;

#if defined(KORVANTHISEL_FP_GUARD_SSE)
inline constexpr std::uint32_t kMxcsrFlags = 0x3F;

inline std::uint32_t readMxcsr() {
    std::uint32_t value;
    __asm__ volatile("stmxcsr %0" : "=m"(value));
    return value;
}
inline void writeMxcsr(std::uint32_t value) {
    __asm__ volatile("ldmxcsr %0" : : "m"(value) : "memory");
}

// Out of line: only a host callback that broke the state comes here. The flags stay raised.
[[gnu::noinline, gnu::cold]] inline void restoreModuleMxcsr(std::uint32_t now) {
    writeMxcsr((now & kMxcsrFlags) | kModuleMxcsr);
}
#endif

#if defined(KORVANTHISEL_FP_GUARD_X87)
inline std::uint16_t readX87Control() {
    std::uint16_t value;
    __asm__ volatile("fnstcw %0" : "=m"(value));
    return value;
}
inline void writeX87Control(std::uint16_t value) {
    __asm__ volatile("fldcw %0" : : "m"(value) : "memory");
}
inline std::uint16_t readX87Status() {
    std::uint16_t value;
    __asm__ volatile("fnstsw %0" : "=m"(value));
    return value;
}

// Status word bits set while an unmasked exception flag is raised: error summary and busy.
inline constexpr std::uint32_t kX87ErrorSummary = 0x8080;

// The x87 environment in protected-mode layout: control, status and tag words, each in 32
// bits, then the last instruction and operand pointers.
struct X87Environment {
    std::uint32_t control;
    std::uint32_t status;
    std::uint32_t rest[5];
};

inline X87Environment storeX87Environment() {
    X87Environment environment;
    __asm__ volatile("fnstenv %0" : "=m"(environment));
    return environment;
}
inline void loadX87Environment(const X87Environment& environment) {
    __asm__ volatile("fldenv %0" : : "m"(environment) : "memory");
}

// Out of line, as for MXCSR. A callback that unmasked an exception whose flag was raised has
// left it pending, and fldcw would raise it; fnstenv waits for nothing and masks every
// exception, and fldenv then loads the module's control word with the flags as they were.
[[gnu::noinline, gnu::cold]] inline void restoreModuleX87Control() {
    X87Environment environment = storeX87Environment();
    environment.control = (environment.control & 0xFFFF0000u) | kModuleX87Control;
    environment.status &= ~kX87ErrorSummary; // nothing is unmasked now
    loadX87Environment(environment);
}
#endif

} // namespace fp_registers

// Puts back the module's control bits where a call into the host changed them, leaving the
// status flags as they are: in the usual case one read and one compare per register.
[[gnu::always_inline]] inline void holdModuleFpState() {
#if defined(KORVANTHISEL_FP_GUARD_SSE)
    const std::uint32_t mxcsr = fp_registers::readMxcsr();
    if ((mxcsr & ~fp_registers::kMxcsrFlags) != fp_registers::kModuleMxcsr) [[unlikely]] {
        fp_registers::restoreModuleMxcsr(mxcsr);
    }
#endif
#if defined(KORVANTHISEL_FP_GUARD_X87)
    if (fp_registers::readX87Control() != fp_registers::kModuleX87Control) [[unlikely]] {
        fp_registers::restoreModuleX87Control();
    }
#endif
}

class FpEnvironmentGuard {
  public:
    static constexpr std::uint32_t kModuleMxcsr = fp_registers::kModuleMxcsr;
    static constexpr std::uint16_t kModuleX87Control = fp_registers::kModuleX87Control;

    FpEnvironmentGuard() noexcept {
#if defined(KORVANTHISEL_FP_GUARD_SSE)
        hostMxcsr_ = fp_registers::readMxcsr();
        if ((hostMxcsr_ & ~kMxcsrFlags) != kModuleMxcsr) {
            fp_registers::writeMxcsr(kModuleMxcsr);
            mxcsrChanged_ = true;
        }
#endif
#if defined(KORVANTHISEL_FP_GUARD_X87)
        hostX87Control_ = fp_registers::readX87Control();
        if (hostX87Control_ != kModuleX87Control) {
            if ((hostX87Control_ & kX87Exceptions) != kX87Exceptions) {
                hostX87Status_ = fp_registers::readX87Status();
            }
            fp_registers::writeX87Control(kModuleX87Control);
        }
#endif
    }

    ~FpEnvironmentGuard() {
#if defined(KORVANTHISEL_FP_GUARD_X87)
        if (hostX87Control_ != kModuleX87Control) {
            restoreX87();
        }
#endif
#if defined(KORVANTHISEL_FP_GUARD_SSE)
        if (mxcsrChanged_) {
            fp_registers::writeMxcsr(hostMxcsr_);
        }
#endif
    }

    FpEnvironmentGuard(const FpEnvironmentGuard&) = delete;
    FpEnvironmentGuard& operator=(const FpEnvironmentGuard&) = delete;

  private:
#if defined(KORVANTHISEL_FP_GUARD_SSE)
    static constexpr std::uint32_t kMxcsrFlags = fp_registers::kMxcsrFlags;
    std::uint32_t hostMxcsr_;
    bool mxcsrChanged_ = false;
#endif

#if defined(KORVANTHISEL_FP_GUARD_X87)
    // The six exception bits: masks in the control word, flags in the status word.
    static constexpr std::uint16_t kX87Exceptions = 0x3F;
    // The status word bit that follows the exception flags: stack fault, with invalid.
    static constexpr std::uint16_t kX87StackFault = 0x40;

    // Puts the host's control word back. When it unmasks an exception whose flag evaluation
    // raised, that flag is cleared first (the host's own flags stay), through the stored
    // environment: fnclex would clear the host's flags too.
    void restoreX87() const {
        const auto unmasked = static_cast<std::uint16_t>(~hostX87Control_ & kX87Exceptions);
        if (unmasked != 0) {
            const auto raised =
                static_cast<std::uint16_t>(fp_registers::readX87Status() & ~hostX87Status_);
            const auto trapping = static_cast<std::uint16_t>(raised & unmasked);
            if (trapping != 0) {
                fp_registers::X87Environment environment = fp_registers::storeX87Environment();
                std::uint32_t status = environment.status & ~std::uint32_t{trapping};
                if ((trapping & 1) != 0) {
                    status &= ~std::uint32_t{kX87StackFault};
                }
                if ((status & unmasked) == 0) {
                    status &= ~fp_registers::kX87ErrorSummary;
                }
                environment.control = (environment.control & 0xFFFF0000u) | hostX87Control_;
                environment.status = status;
                fp_registers::loadX87Environment(environment);
                return;
            }
        }
        fp_registers::writeX87Control(hostX87Control_);
    }

    std::uint16_t hostX87Control_;
    std::uint16_t hostX87Status_ = 0;
#endif
};
