// Large blocks: aligned to the huge-page size and, on Linux, marked for huge
// pages (transparent huge pages set to "madvise" back only marked memory).
#include "platform/large_block.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vardel {

namespace {

constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{2} << 20;

} // namespace

void* allocateLargeBlock(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    // aligned_alloc wants a multiple of the alignment; the rounding cannot
    // overflow for any size a table is allowed to have.
    const std::size_t rounded = (bytes + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
    if (rounded < bytes) return nullptr;
    void* block = std::aligned_alloc(HUGE_PAGE_BYTES, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only a hint: where huge pages are off the block works as it is.
    if (block) madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return block;
}

void freeLargeBlock(void* block) {
    std::free(block);
}

} // namespace vardel
