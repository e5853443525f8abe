// Large blocks of memory for the big tables (the transposition table), asked
// of the operating system with a hint to back them with huge pages where it
// offers them: a table of many megabytes probed at random otherwise misses
// the address-translation cache on nearly every probe.
#pragma once

#include <cstddef>

namespace vardel {

// A block of at least bytes bytes, aligned for any object, or nullptr when the
// memory cannot be had. Never throws. Release it with freeLargeBlock.
void* allocateLargeBlock(std::size_t bytes);
// Releases a block from allocateLargeBlock; nullptr is allowed.
void freeLargeBlock(void* block);

} // namespace vardel
