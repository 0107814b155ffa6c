/*
 * Keeps process-wide atomic counters that decide which allocations fail and track how many blocks
 * are live. Interposers call the policy functions around the real allocator, while callers arm
 * failures and read the totals through the functions in namespace heap.
 */
#include <atomic>
#include <cerrno>
#include <limits>

#include "checking/heap_interposer.h"
#include "checking/heap_policy.h"

namespace {

constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

std::atomic<std::size_t> count{0};
std::atomic<bool> failing{false};
std::atomic<std::size_t> failIndex{kNever};
std::atomic<bool> failPersistent{false};
std::atomic<bool> refused{false};
std::atomic<std::size_t> inUse{0};

} // namespace

namespace heap::policy {

bool refuse() {
    const std::size_t index = count.fetch_add(1, std::memory_order_relaxed);
    const std::size_t at = failIndex.load(std::memory_order_relaxed);
    // After failAt(2, false), indices 0 and 1 pass, 2 fails and 3 passes; with persistent true, 3
    // and later fail as well.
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

void* reallocTracked(void* pointer, std::size_t size,
                     void* (*reallocate)(void* pointer, std::size_t size)) {
    if (refuse()) {
        return nullptr;
    }
    void* moved = reallocate(pointer, size);
    if (pointer == nullptr) {
        return handedOut(moved);
    }
    // Null for a nonzero size is a failed realloc: the old block is still live and stays counted.
    if (size == 0 && moved == nullptr) {
        inUse.fetch_sub(1, std::memory_order_relaxed);
    }
    return moved;
}

void freeTracked(void* pointer, void (*release)(void* pointer)) {
    if (pointer != nullptr) {
        inUse.fetch_sub(1, std::memory_order_relaxed);
        release(pointer);
    }
}

} // namespace heap::policy

namespace heap {

std::size_t allocations() {
    policy::prepare();
    return count.load();
}

void reset() {
    policy::prepare();
    count.store(0);
}

void setFailing(bool value) {
    policy::prepare();
    if (value) {
        refused.store(false);
    }
    failing.store(value);
}

void failAt(std::size_t index, bool persistent) {
    policy::prepare();
    refused.store(false);
    failPersistent.store(persistent);
    // Zeroed before the index is armed, so that the new index is not compared with the old count.
    count.store(0);
    failIndex.store(index);
}

// Leaves failing and refused alone: setFailing(false) is still needed after setFailing(true), and
// refusedAny() keeps its answer.
void disarm() {
    failIndex.store(kNever);
    failPersistent.store(false);
}

bool refusedAny() {
    return refused.load();
}

std::size_t blocksInUse() {
    policy::prepare();
    return inUse.load();
}

} // namespace heap
