/*
 * Replaces the C allocation functions with versions that count, can refuse on request, and
 * otherwise pass the call to glibc. An allocating call first asks refuse(), which takes the next
 * index and compares it with the armed failure; a block that glibc then supplies is added to the
 * blocks in use, and free takes it off again. The functions in namespace heap set and read the
 * same atomics, so a test arms a failure, runs its calls, then reads the results.
 */
#include "heap_interposer.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>

// glibc's own allocator, under the names it exports for interposers.
extern "C" {
// Calling plain malloc from the definitions below would come straight back into them, so they need
// these names.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

// Constant initialisation makes these usable by allocations that run before dynamic initialisers.
std::atomic<std::size_t> count{0};
std::atomic<bool> failing{false};
std::atomic<std::size_t> failIndex{kNever};
std::atomic<bool> failPersistent{false};
std::atomic<bool> refused{false};
std::atomic<std::size_t> inUse{0};

// Counts the allocation and says whether it is to fail.
bool refuse() {
    // fetch_add gives the value before the increment, so the first allocation after a reset has
    // index 0. With failAt(2, false), indexes 0 and 1 pass, 2 fails and 3 passes; with persistent
    // set, 3 fails too.
    const std::size_t index = count.fetch_add(1, std::memory_order_relaxed);
    const std::size_t at = failIndex.load(std::memory_order_relaxed);
    const bool fails = failing.load(std::memory_order_relaxed) || index == at ||
                       (index > at && failPersistent.load(std::memory_order_relaxed));
    if (fails) {
        refused.store(true, std::memory_order_relaxed);
        errno = ENOMEM;
    }
    return fails;
}

void* handedOut(void* pointer) {
    if (pointer != nullptr) {
        inUse.fetch_add(1, std::memory_order_relaxed);
    }
    return pointer;
}

} // namespace

namespace heap {
std::size_t allocations() {
    return count.load();
}
void reset() {
    count.store(0);
}
void setFailing(bool value) {
    if (value) {
        refused.store(false);
    }
    failing.store(value);
}
void failAt(std::size_t index, bool persistent) {
    refused.store(false);
    failPersistent.store(persistent);
    count.store(0);
    failIndex.store(index);
}
void disarm() {
    // Leaves the refused flag standing, so refusedAny() still answers after disarming.
    failIndex.store(kNever);
    failPersistent.store(false);
}
bool refusedAny() {
    return refused.load();
}
std::size_t blocksInUse() {
    return inUse.load();
}
} // namespace heap

extern "C" {

void* malloc(std::size_t size) {
    return refuse() ? nullptr : handedOut(__libc_malloc(size));
}

void* calloc(std::size_t n, std::size_t size) {
    return refuse() ? nullptr : handedOut(__libc_calloc(n, size));
}

// realloc of null is an allocation, realloc to size 0 a release; otherwise the block in use
// stays one block.
void* realloc(void* pointer, std::size_t size) {
    // A refused call leaves the old block allocated and still counted.
    if (refuse()) {
        return nullptr;
    }
    void* moved = __libc_realloc(pointer, size);
    if (pointer == nullptr) {
        return handedOut(moved);
    }
    if (size == 0 && moved == nullptr) {
        inUse.fetch_sub(1, std::memory_order_relaxed);
    }
    return moved;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return refuse() ? nullptr : handedOut(__libc_memalign(alignment, size));
}

void* memalign(std::size_t alignment, std::size_t size) {
    return refuse() ? nullptr : handedOut(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (refuse()) {
        return ENOMEM;
    }
    void* pointer = handedOut(__libc_memalign(alignment, size));
    if (pointer == nullptr) {
        return ENOMEM;
    }
    *out = pointer;
    return 0;
}

void free(void* pointer) {
    // Null was never counted, so it must not lower the unsigned count.
    if (pointer != nullptr) {
        inUse.fetch_sub(1, std::memory_order_relaxed);
        __libc_free(pointer);
    }
}

} // extern "C"
