// Two C++20 library pieces that the module's sources use and that the WebAssembly toolchain's
// standard library (libc++ 13) does not yet have: std::bit_cast and the part of
// std::atomic_ref that the module needs (a relaxed store of a double, and the two constants
// it checks). Included ahead of every source of the WebAssembly build only; each piece steps
// aside when the library provides it.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <type_traits>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
#endif

#if !defined(__cpp_lib_atomic_ref)
template <class T> class atomic_ref {
  public:
    static_assert(is_trivially_copyable_v<T>);
    static constexpr size_t required_alignment = alignof(T) > sizeof(T) ? alignof(T) : sizeof(T);
    static constexpr bool is_always_lock_free = __atomic_always_lock_free(sizeof(T), nullptr);

    explicit atomic_ref(T& object) noexcept : object_(&object) {}
    atomic_ref(const atomic_ref&) noexcept = default;
    atomic_ref& operator=(const atomic_ref&) = delete;

    void store(T value, memory_order order = memory_order_seq_cst) const noexcept {
        __atomic_store(object_, &value, atomicOrder(order));
    }
    T load(memory_order order = memory_order_seq_cst) const noexcept {
        T value;
        __atomic_load(object_, &value, atomicOrder(order));
        return value;
    }

  private:
    static constexpr int atomicOrder(memory_order order) noexcept {
        switch (order) {
        case memory_order_relaxed:
            return __ATOMIC_RELAXED;
        case memory_order_consume:
            return __ATOMIC_CONSUME;
        case memory_order_acquire:
            return __ATOMIC_ACQUIRE;
        case memory_order_release:
            return __ATOMIC_RELEASE;
        case memory_order_acq_rel:
            return __ATOMIC_ACQ_REL;
        default:
            return __ATOMIC_SEQ_CST;
        }
    }

    T* object_;
};
#endif

} // namespace std
