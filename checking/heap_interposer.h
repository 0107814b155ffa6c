// The interposed heap, which counts the process's allocations (on Windows the loaded module's
// alone), keeps the blocks in use, and fails allocations when told to, for fault injection.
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
