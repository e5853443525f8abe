// The transposition table's storage and its size rules.
#include "search/transposition_table.h"

#include "board/position.h"
#include "platform/large_block.h"

#include <cassert>

namespace vardel {

TranspositionTable::TranspositionTable() {
    resize(DEFAULT_HASH_ENTRIES);
}

TranspositionTable::~TranspositionTable() {
    freeLargeBlock(entries);
}

void TranspositionTable::resize(std::int32_t n) {
    assert(!inUse.load() && "the table is resized only while no search runs");
    freeLargeBlock(entries);
    entries = nullptr;
    count = 0;
    if (n <= 0) return;
    entries = static_cast<HashEntry*>(
        allocateLargeBlock(sizeof(HashEntry) * static_cast<std::size_t>(n)));
    if (!entries) return;
    count = n;
    for (std::int32_t i = 0; i < n; ++i)
        entries[i].bound = BOUND_EMPTY;
}

bool TranspositionTable::tryResize(std::int32_t n) {
    assert(!inUse.load() && "the table is resized only while no search runs");
    if (n <= 0) return false;
    auto* fresh = static_cast<HashEntry*>(
        allocateLargeBlock(sizeof(HashEntry) * static_cast<std::size_t>(n)));
    if (!fresh) return false;
    for (std::int32_t i = 0; i < n; ++i)
        fresh[i].bound = BOUND_EMPTY;
    freeLargeBlock(entries);
    entries = fresh;
    count = n;
    return true;
}

void TranspositionTable::clear() {
    age = 0;
    for (std::int32_t i = 0; i < count; ++i)
        entries[i].bound = BOUND_EMPTY;
}

// The entry is copied whole before it is looked at, so that every read of a
// slot another thread may be writing happens here.
bool TranspositionTable::probe(HashKey key, HashEntry& found, TableCounters& counters) const {
    found = entries[keyLow(key) & static_cast<std::uint32_t>(count - 1)];
    if (found.bound != BOUND_EMPTY && found.keyLow == keyLow(key) &&
        found.keyHigh == keyHigh(key)) {
        ++counters.hits;
        return true;
    }
    ++counters.misses;
    return false;
}

template <bool Shared>
void TranspositionTable::store(HashKey key, int bound, int depth, int value, const Move* move,
                               TableCounters& counters) {
    HashEntry& entry = entries[keyLow(key) & static_cast<std::uint32_t>(count - 1)];
    const auto narrowDepth = static_cast<std::int16_t>(depth);
    bool keepMove = false;
    if (entry.bound != BOUND_EMPTY) {
        if (entry.keyLow != keyLow(key) || entry.keyHigh != keyHigh(key)) {
            ++counters.conflicts;
            if (entry.age == age && narrowDepth < entry.depth) {
                ++counters.rejectedWrites;
                return;
            }
        } else {
            if (narrowDepth < entry.depth && (!Shared || entry.age == age)) {
                ++counters.rejectedWrites;
                return;
            }
            keepMove = move == nullptr;
        }
    }
    entry.keyLow = keyLow(key);
    entry.keyHigh = keyHigh(key);
    if (!keepMove) entry.move = move ? move->word : 0;
    entry.bound = static_cast<std::uint8_t>(bound);
    entry.age = age;
    entry.depth = narrowDepth;
    entry.value = static_cast<std::int16_t>(value);
    ++counters.writes;
}

template void TranspositionTable::store<false>(HashKey, int, int, int, const Move*, TableCounters&);
template void TranspositionTable::store<true>(HashKey, int, int, int, const Move*, TableCounters&);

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

// Thread-sanitizer builds: the unlocked sharing of the entries between
// search threads is by design (see the header), and probe and store are the
// only code that touches them; the sanitizer is told so, and nothing else.
#if defined(__SANITIZE_THREAD__)
#define VARDEL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VARDEL_THREAD_SANITIZER 1
#endif
#endif

#ifdef VARDEL_THREAD_SANITIZER
extern "C" const char* __tsan_default_suppressions() {
    return "race:vardel::TranspositionTable::probe\n"
           "race:vardel::TranspositionTable::store\n";
}
#endif
