// A heap interposed in the test process: every malloc, calloc, realloc and aligned
// allocation of the process, the loaded module's included, goes through it. It counts them
// and can be told to fail them.
#pragma once

#include <cstddef>

namespace heap {

// Allocations made since the last reset().
std::size_t allocations();
void reset();

// While failing, every allocation returns null.
void setFailing(bool failing);

} // namespace heap
