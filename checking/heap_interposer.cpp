#include "checking/heap_interposer.h"
#include "checking/heap_policy.h"

#include <cerrno>
#include <cstdlib>

// glibc's own allocator, under the names it exports for interposers.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

using heap::policy::handedOut;
using heap::policy::refuse;

// Every allocation of the process reaches the functions below by symbol interposition, so
// there is nothing to put in place.
void heap::policy::prepare() {}

extern "C" {

void* malloc(std::size_t size) {
    return refuse() ? nullptr : handedOut(__libc_malloc(size));
}

void* calloc(std::size_t n, std::size_t size) {
    return refuse() ? nullptr : handedOut(__libc_calloc(n, size));
}

void* realloc(void* pointer, std::size_t size) {
    return heap::policy::reallocTracked(pointer, size, __libc_realloc);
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
    heap::policy::freeTracked(pointer, __libc_free);
}

} // extern "C"
