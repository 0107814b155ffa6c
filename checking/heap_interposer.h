// A heap interposed in the test process: every malloc, calloc, realloc, aligned allocation
// and free of the process, the loaded module's included, goes through it. It counts them,
// keeps the number of blocks in use, and can be told to fail them. On Windows only the loaded
// module's own calls are seen, redirected through its import table: that is all the tests
// count.
#pragma once

#include <cstddef>

namespace heap {

// Allocations made since the last reset().
std::size_t allocations();
void reset();

// While failing, every allocation returns null.
void setFailing(bool failing);

// Counting from now, the allocation numbered `index` (0 for the next one) fails; when
// `persistent`, so does every one after it until disarm(). Resets the count of allocations.
void failAt(std::size_t index, bool persistent);
void disarm();

// Whether an allocation has been refused since the last failAt() or setFailing(true).
bool refusedAny();

// Blocks handed out and not yet given back, over the whole process.
std::size_t blocksInUse();

} // namespace heap
