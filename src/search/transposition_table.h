// The transposition table: a direct-mapped table of 18-byte entries indexed by
// the low bits of the position's hash key and verified with the whole key.
//
// Several search threads share one table without a lock. Two threads may
// write one entry at the same moment, or one read it while another writes
// it, and the entry read can then mix fields of two stores (a key with
// another position's move or value). Only probe and store touch the entries,
// and probe hands out a copy: the search checks a stored move before it
// plays it, so a mixed entry can cost the search some quality but never
// corrupt a board. With one search thread nothing of this arises.
#pragma once

#include "board/move.h"
#include "board/types.h"
#include "platform/prefetch.h"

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

// What one search did with the table: kept by each searching thread for its
// own probes and stores, so that threads sharing the table never write the
// same counter.
// 64-bit: they grow with the nodes of a long analysis.
struct TableCounters {
    std::int64_t hits = 0;
    std::int64_t misses = 0;
    std::int64_t conflicts = 0;
    std::int64_t rejectedWrites = 0;
    std::int64_t writes = 0;

    TableCounters& operator+=(const TableCounters& other) {
        hits += other.hits;
        misses += other.misses;
        conflicts += other.conflicts;
        rejectedWrites += other.rejectedWrites;
        writes += other.writes;
        return *this;
    }
};

inline constexpr std::int64_t HASH_FULL_SAMPLE = 1000;
inline constexpr std::int64_t DEFAULT_HASH_ENTRIES = 0x80000;
inline constexpr std::int64_t FALLBACK_HASH_ENTRIES = 65536;
// The largest table the options ask for, in megabytes: 64 GB (2^31
// entries); in a 32-bit address space (the browser's WebAssembly) 2048 MB,
// which give 2^26 entries (1.125 GB): there one block is always less than
// 2 GB, so 2^27 entries (2.25 GB) can never be had.
inline constexpr std::int64_t MAX_HASH_MEGABYTES = sizeof(void*) >= 8 ? 65536 : 2048;
// The slot is taken from the low half of the key, which indexes up to 2^32
// entries.
inline constexpr std::int64_t MAX_HASH_ENTRIES = std::int64_t{1} << 32;

class TranspositionTable {
  public:
    TranspositionTable();
    // A table of n entries (none for n <= 0).
    explicit TranspositionTable(std::int64_t n);
    ~TranspositionTable();
    TranspositionTable(const TranspositionTable&) = delete;
    TranspositionTable& operator=(const TranspositionTable&) = delete;

    // Frees the current array and allocates n entries, all empty. On failure
    // (or n <= 0) the table has no storage: hasStorage() is false. Only with
    // no search running (debug builds assert it): the search thread reads
    // the array without a lock.
    void resize(std::int64_t n);
    // Allocates n empty entries (n > 0) before it frees the current array:
    // when they cannot be had, the table stays as it was and this returns
    // false. Only with no search running, like resize.
    bool tryResize(std::int64_t n);
    bool hasStorage() const { return entries != nullptr; }
    // Empties every entry and resets the age. A large table is emptied by
    // several threads, one per processor, so that gigabytes take a fraction
    // of a second.
    void clear();
    void newSearch() { age = static_cast<std::uint8_t>(age + 1); }

    // Copies the entry of the position with this key into found and returns
    // true, or returns false; counts a hit or a miss.
    bool probe(HashKey key, HashEntry& found, TableCounters& counters) const;
    // Starts loading the slot of the key, which the search will probe soon.
    // An 18-byte entry may straddle two cache lines: both are asked for.
    // Always inlined: GCC counts a function whose only effect is a prefetch
    // as free of side effects and drops a call to it that it has not inlined
    // yet, prefetch and all.
    [[gnu::always_inline]] void prefetch(HashKey key) const {
        const HashEntry* entry = entries + slot(key);
        vardel::prefetch(entry);
        vardel::prefetch(reinterpret_cast<const char*>(entry) + sizeof(HashEntry) - 1);
    }
    // The same for one of the slots of a move list's children, asked for
    // together (see prefetchInBatch). Where that reads, only the entry's
    // first byte, and never without storage.
    [[gnu::always_inline]] void prefetchInBatch(HashKey key) const {
        const HashEntry* entry = entries + slot(key);
        if constexpr (PREFETCH_IN_BATCH_READS) {
            if (entries != nullptr) vardel::prefetchInBatch(entry);
        } else {
            vardel::prefetchInBatch(entry);
            vardel::prefetchInBatch(reinterpret_cast<const char*>(entry) + sizeof(HashEntry) - 1);
        }
    }
    // Stores for the position with this key. bound is BOUND_EXACT, BOUND_LOWER or
    // BOUND_UPPER; depth and value are narrowed to 16 bits; value is already
    // in its stored form (valueToTable). move may be null. Replacement: an
    // empty slot is always written; another position's entry is replaced
    // unless it is from this search and deeper; the same position's entry is
    // replaced unless it is deeper, and keeps its move when none is given.
    // Shared (threads search on the table together): the same position's
    // entry stays only when it is deeper and from this search, so that what
    // one thread finds reaches the others even where an earlier search left
    // a deeper entry.
    template <bool Shared = false>
    void store(HashKey key, int bound, int depth, int value, const Move* move,
               TableCounters& counters);

    // Per mille of the entries written by the running search, counted over
    // the first HASH_FULL_SAMPLE entries (all of a smaller table). Any
    // thread, while the searches write.
    int usedPermille() const;

    // Set by the search thread while it searches; resize asserts it is off.
    std::atomic<bool> inUse{false};

    // The slot of a key: the low half of the key masked with count - 1 (a
    // count of up to 2^32 entries keeps the mask within the low half).
    std::uint64_t slot(HashKey key) const {
        return keyLow(key) & static_cast<std::uint64_t>(count - 1);
    }

    HashEntry* entries = nullptr;
    std::int64_t count = 0;
    // Written only between searches (newSearch, clear); read by every
    // searching thread.
    std::uint8_t age = 0;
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

// Largest power of two not above the quotient (at most MAX_HASH_ENTRIES), 0
// when the quotient is 0.
std::int64_t largestPowerOfTwoAtMost(std::uint64_t quotient);
// Entries for "-hash MB": ((MB + 1) * 2^20) / 18.
std::int64_t entriesForCommandLineMegabytes(std::uint64_t megabytes);
// Entries for the UCI option Hash and XBoard's memory: (MB * 2^20) / 18.
std::int64_t entriesForOptionMegabytes(std::uint64_t megabytes);

} // namespace vardel
