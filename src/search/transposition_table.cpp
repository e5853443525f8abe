// The transposition table's storage and its size rules.
#include "search/transposition_table.h"

#include <new>

namespace vardel {

TranspositionTable transpositionTable;

TranspositionTable::TranspositionTable() {
    resize(DEFAULT_HASH_ENTRIES);
}

TranspositionTable::~TranspositionTable() {
    delete[] entries;
}

void TranspositionTable::resize(std::int32_t n) {
    delete[] entries;
    entries = nullptr;
    count = 0;
    if (n <= 0) return;
    entries = new (std::nothrow) HashEntry[static_cast<std::size_t>(n)];
    if (!entries) return;
    count = n;
    for (std::int32_t i = 0; i < n; ++i)
        entries[i].bound = BOUND_EMPTY;
}

void TranspositionTable::clear() {
    age = 0;
    for (std::int32_t i = 0; i < count; ++i)
        entries[i].bound = BOUND_EMPTY;
    resetStatistics();
}

void TranspositionTable::resetStatistics() {
    hits = 0;
    misses = 0;
    conflicts = 0;
    rejectedWrites = 0;
    writes = 0;
}

std::int32_t largestPowerOfTwoAtMost(std::uint32_t quotient) {
    if (quotient == 0) return 0;
    std::uint32_t power = 1;
    // Quotients from megabytes stay far below 2^31; the cap keeps any input
    // a valid signed count.
    while (power <= quotient / 2 && power < (1u << 30))
        power *= 2;
    return static_cast<std::int32_t>(power);
}

std::int32_t entriesForCommandLineMegabytes(std::uint32_t megabytes) {
    return largestPowerOfTwoAtMost(((megabytes + 1u) * 1048576u) / 18u);
}

std::int32_t entriesForOptionMegabytes(std::uint32_t megabytes) {
    return largestPowerOfTwoAtMost((megabytes * 1048576u) / 18u);
}

} // namespace vardel
