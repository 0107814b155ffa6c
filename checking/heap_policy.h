// The bookkeeping both heap interposers share: counting allocations, deciding which fail,
// and keeping the number of blocks in use. Each platform's interposer supplies the way the
// module's calls reach it, and calls these around the real allocator.
#pragma once

#include <cstddef>

namespace heap::policy {

// Counts one allocation and says whether it is to fail (errno is then ENOMEM).
bool refuse();

// Counts `pointer` as a block in use when it is not null, and returns it.
void* handedOut(void* pointer);

// realloc through `reallocate`, with its accounting: realloc of null is an allocation,
// realloc to size 0 a release; otherwise the block in use stays one block.
void* reallocTracked(void* pointer, std::size_t size,
                     void* (*reallocate)(void* pointer, std::size_t size));

// free through `release`, with its accounting.
void freeTracked(void* pointer, void (*release)(void* pointer));

// Called first by every function of the public interface; lets an interposer put itself in
// place before the counts are looked at.
void prepare();

} // namespace heap::policy
