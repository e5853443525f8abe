// Large blocks of memory for the big tables (the transposition table), asked
// of the operating system with a hint to back them with huge pages where it
// offers them: a table of many megabytes probed at random otherwise misses
// the address-translation cache on nearly every probe.
#pragma once

#include <cstddef>

namespace vardel {

// A block of at least bytes bytes, aligned for any object, every byte 0, or
// nullptr when the memory cannot be had. Never throws. The system hands out
// the pages as they are first touched, so even gigabytes take no time here.
// Release it with freeLargeBlock.
void* allocateLargeBlock(std::size_t bytes);
// Gives the pages of a block from allocateLargeBlock back to the system
// where it offers that: the block then reads as all zero again, in no time,
// and is backed anew as it is touched. False where the system does not
// offer it (the block is unchanged; the caller writes the zeros itself).
bool zeroLargeBlock(void* block, std::size_t bytes);
// Releases a block from allocateLargeBlock of the same size; nullptr is allowed.
void freeLargeBlock(void* block, std::size_t bytes);

} // namespace vardel
