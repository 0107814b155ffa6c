#include "heap_interposer.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

// glibc's own allocator, under the names it exports for interposers.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<std::size_t> count{0};
std::atomic<bool> failing{false};

bool refuse() {
    count.fetch_add(1, std::memory_order_relaxed);
    if (failing.load(std::memory_order_relaxed)) {
        errno = ENOMEM;
        return true;
    }
    return false;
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
    failing.store(value);
}
} // namespace heap

extern "C" {

void* malloc(std::size_t size) {
    return refuse() ? nullptr : __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size) {
    return refuse() ? nullptr : __libc_calloc(n, size);
}

void* realloc(void* pointer, std::size_t size) {
    return refuse() ? nullptr : __libc_realloc(pointer, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return refuse() ? nullptr : __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
    return refuse() ? nullptr : __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (refuse()) {
        return ENOMEM;
    }
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) {
        return ENOMEM;
    }
    *out = pointer;
    return 0;
}

} // extern "C"
