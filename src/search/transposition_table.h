// The transposition table: a direct-mapped table of 18-byte entries indexed by
// the low bits of the position's hash key and verified with the whole key.
#pragma once

#include "board/move.h"
#include "board/types.h"

#include <atomic>
#include <cstdint>

namespace vardel {

inline constexpr std::uint8_t BOUND_EMPTY = 0;
inline constexpr std::uint8_t BOUND_EXACT = 1;
inline constexpr std::uint8_t BOUND_LOWER = 2;
inline constexpr std::uint8_t BOUND_UPPER = 3;

#pragma pack(push, 1)
struct HashEntry {
    std::uint32_t keyLow;
    std::uint32_t keyHigh;
    std::uint32_t move; // a Move word; 0 = none
    std::uint8_t bound; // readers look only at the low 3 bits
    std::uint8_t age;
    std::int16_t depth; // hundredths of a ply
    std::int16_t value;
};
#pragma pack(pop)
static_assert(sizeof(HashEntry) == 18, "megabyte-to-entry conversion relies on 18-byte entries");

inline constexpr std::int32_t DEFAULT_HASH_ENTRIES = 0x80000;
inline constexpr std::int32_t FALLBACK_HASH_ENTRIES = 65536;

class TranspositionTable {
  public:
    TranspositionTable();
    ~TranspositionTable();
    TranspositionTable(const TranspositionTable&) = delete;
    TranspositionTable& operator=(const TranspositionTable&) = delete;

    // Frees the current array and allocates n entries, all empty. On failure
    // (or n <= 0) the table has no storage: hasStorage() is false. Only with
    // no search running (debug builds assert it): the search thread reads
    // the array without a lock.
    void resize(std::int32_t n);
    bool hasStorage() const { return entries != nullptr; }
    // Empties every entry, resets the age and the counters.
    void clear();
    void resetStatistics();
    void newSearch() { age = static_cast<std::uint8_t>(age + 1); }

    // The entry of the position with this key, or nullptr; counts a hit or
    // a miss.
    HashEntry* probe(HashKey key);
    // Starts loading the slot of the key, which the search will probe soon.
    // An 18-byte entry may straddle two cache lines: both are asked for.
    // Always inlined: GCC counts a function whose only effect is a prefetch
    // as free of side effects and drops a call to it that it has not inlined
    // yet, prefetch and all.
    [[gnu::always_inline]] void prefetch(HashKey key) const {
        const HashEntry* entry = entries + (keyLow(key) & static_cast<std::uint32_t>(count - 1));
        __builtin_prefetch(entry);
        __builtin_prefetch(reinterpret_cast<const char*>(entry) + sizeof(HashEntry) - 1);
    }
    // Stores for the position with this key. bound is BOUND_EXACT, BOUND_LOWER or
    // BOUND_UPPER; depth and value are narrowed to 16 bits; value is already
    // in its stored form (valueToTable). move may be null. Replacement: an
    // empty slot is always written; another position's entry is replaced
    // unless it is from this search and deeper; the same position's entry is
    // replaced unless it is deeper, and keeps its move when none is given.
    void store(HashKey key, int bound, int depth, int value, const Move* move);

    // Set by the search thread while it searches; resize asserts it is off.
    std::atomic<bool> inUse{false};

    HashEntry* entries = nullptr;
    std::int32_t count = 0;
    std::uint8_t age = 0;
    std::int32_t hits = 0;
    std::int32_t misses = 0;
    std::int32_t conflicts = 0;
    std::int32_t rejectedWrites = 0;
    std::int32_t writes = 0;
};

// Mate scores are kept relative to the stored position and read back
// relative to the root: ply is the node's distance from the root.
inline int valueToTable(int value, int ply) {
    if (value > MATE_BOUND) return value + ply;
    if (value <= -MATE_BOUND) return value - ply;
    return value;
}
inline int valueFromTable(int stored, int ply) {
    if (stored > MATE_BOUND) return stored - ply;
    if (stored <= -MATE_BOUND) return stored + ply;
    return stored;
}

// Largest power of two not above the quotient, 0 when the quotient is 0.
std::int32_t largestPowerOfTwoAtMost(std::uint32_t quotient);
// Entries for "-hash MB": ((MB + 1) * 2^20) / 18 in unsigned 32-bit arithmetic.
std::int32_t entriesForCommandLineMegabytes(std::uint32_t megabytes);
// Entries for the UCI option Hash: (MB * 2^20) / 18 in unsigned 32-bit arithmetic.
std::int32_t entriesForOptionMegabytes(std::uint32_t megabytes);

} // namespace vardel
