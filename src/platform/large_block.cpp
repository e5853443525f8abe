// Large blocks: on Linux anonymous memory aligned to the huge-page size and
// marked for huge pages (transparent huge pages set to "madvise" back only
// marked memory); on Windows taken from VirtualAlloc, as large pages where the
// process holds the right to lock pages in memory and plain pages otherwise.
// Both hand out zeroed pages.
#include "platform/large_block.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sys/mman.h>
#endif

namespace vardel {

namespace {

constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{2} << 20;

// bytes rounded up to a multiple of unit, or 0 when that overflows.
std::size_t roundUp(std::size_t bytes, std::size_t unit) {
    const std::size_t rounded = (bytes + unit - 1) / unit * unit;
    return rounded < bytes ? 0 : rounded;
}

#if defined(_WIN32)

// Large pages need the "Lock pages in memory" right (SeLockMemoryPrivilege),
// which an administrator grants to an account; it is switched on for this
// process the first time a block is asked for. 0 when not granted.
std::size_t grantedLargePageBytes() {
    static const std::size_t bytes = [] {
        const SIZE_T minimum = GetLargePageMinimum();
        if (minimum == 0) return std::size_t{0};
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
            return std::size_t{0};
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        bool granted = false;
        if (LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege",
                                  &privileges.Privileges[0].Luid) &&
            AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr))
            granted = GetLastError() == ERROR_SUCCESS; // not ERROR_NOT_ALL_ASSIGNED
        CloseHandle(token);
        return granted ? static_cast<std::size_t>(minimum) : std::size_t{0};
    }();
    return bytes;
}

#endif

} // namespace

void* allocateLargeBlock(std::size_t bytes) {
    if (bytes == 0) return nullptr;
#if defined(_WIN32)
    if (const std::size_t largePage = grantedLargePageBytes()) {
        const std::size_t rounded = roundUp(bytes, largePage);
        if (rounded == 0) return nullptr;
        if (void* block = VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES,
                                       PAGE_READWRITE))
            return block;
        // Large pages may be too fragmented to have; plain pages then.
    }
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#elif defined(__linux__)
    // Anonymous pages come zeroed and are only backed when first touched.
    // One huge page more is asked for, so that an aligned block fits in it;
    // the rest is given back.
    const std::size_t rounded = roundUp(bytes, HUGE_PAGE_BYTES);
    if (rounded == 0 || rounded + HUGE_PAGE_BYTES < rounded) return nullptr;
    const std::size_t asked = rounded + HUGE_PAGE_BYTES;
    void* const raw =
        mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::size_t head = roundUp(start, HUGE_PAGE_BYTES) - start;
    char* const block = static_cast<char*>(raw) + head;
    if (head > 0) munmap(raw, head);
    if (asked - head > rounded) munmap(block + rounded, asked - head - rounded);
#if defined(MADV_HUGEPAGE)
    // Only a hint: where huge pages are off the block works as it is.
    madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return block;
#else
    // aligned_alloc wants a multiple of the alignment.
    const std::size_t rounded = roundUp(bytes, HUGE_PAGE_BYTES);
    if (rounded == 0) return nullptr;
    void* block = std::aligned_alloc(HUGE_PAGE_BYTES, rounded);
    if (block) std::memset(block, 0, rounded);
    return block;
#endif
}

bool zeroLargeBlock([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__)
    // Private anonymous pages given up read as zero-filled pages.
    return block && madvise(block, roundUp(bytes, HUGE_PAGE_BYTES), MADV_DONTNEED) == 0;
#else
    return false;
#endif
}

void freeLargeBlock(void* block, [[maybe_unused]] std::size_t bytes) {
    if (!block) return;
#if defined(_WIN32)
    VirtualFree(block, 0, MEM_RELEASE);
#elif defined(__linux__)
    munmap(block, roundUp(bytes, HUGE_PAGE_BYTES));
#else
    std::free(block);
#endif
}

} // namespace vardel
