// Large blocks: on Linux aligned to the huge-page size and marked for huge
// pages (transparent huge pages set to "madvise" back only marked memory); on
// Windows taken from VirtualAlloc, as large pages where the process holds the
// right to lock pages in memory and plain pages otherwise.
#include "platform/large_block.h"

#include <cstdlib>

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
#else
    // aligned_alloc wants a multiple of the alignment; the rounding cannot
    // overflow for any size a table is allowed to have.
    const std::size_t rounded = roundUp(bytes, HUGE_PAGE_BYTES);
    if (rounded == 0) return nullptr;
    void* block = std::aligned_alloc(HUGE_PAGE_BYTES, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only a hint: where huge pages are off the block works as it is.
    if (block) madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return block;
#endif
}

void freeLargeBlock(void* block) {
#if defined(_WIN32)
    if (block) VirtualFree(block, 0, MEM_RELEASE);
#else
    std::free(block);
#endif
}

} // namespace vardel
