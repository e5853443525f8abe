// The transposition table's storage and its size rules.
#include "search/transposition_table.h"

#include "board/position.h"
#include "platform/large_block.h"
#include "platform/thread.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

namespace vardel {

namespace {

// Below this many bytes one thread empties the table faster than several
// can be started.
constexpr std::size_t PARALLEL_CLEAR_BYTES = std::size_t{64} << 20;

// Every entry of the block empty (its bound 0), by one thread per processor
// for a large block.
void emptyEntries(HashEntry* block, std::int64_t count) {
    const auto emptyRange = [block](std::int64_t from, std::int64_t to) {
        for (std::int64_t i = from; i < to; ++i)
            block[i].bound = BOUND_EMPTY;
    };
    const std::size_t bytes = sizeof(HashEntry) * static_cast<std::size_t>(count);
    const int parts = bytes < PARALLEL_CLEAR_BYTES ? 1 : processorCount();
    if (parts <= 1) {
        emptyRange(0, count);
        return;
    }
    const std::int64_t share = count / parts;
    std::vector<std::unique_ptr<Thread>> helpers;
    for (int i = 1; i < parts; ++i) {
        const std::int64_t from = share * i;
        const std::int64_t to = i == parts - 1 ? count : from + share;
        helpers.push_back(std::make_unique<Thread>([=] { emptyRange(from, to); }));
        helpers.back()->resume();
    }
    emptyRange(0, share);
    for (const auto& helper : helpers)
        helper->join();
}

// A block of n entries fresh from the system: all bytes 0, so every entry
// is empty without a write (a table of gigabytes is ready at once; its pages
// are backed as the search first touches them).
HashEntry* allocateEntries(std::int64_t n) {
    if (n <= 0 || n > MAX_HASH_ENTRIES) return nullptr;
    // A 32-bit address space cannot hold every size the options allow.
    if (static_cast<std::uint64_t>(n) > SIZE_MAX / sizeof(HashEntry)) return nullptr;
    return static_cast<HashEntry*>(
        allocateLargeBlock(sizeof(HashEntry) * static_cast<std::size_t>(n)));
}

void freeEntries(HashEntry* block, std::int64_t n) {
    freeLargeBlock(block, sizeof(HashEntry) * static_cast<std::size_t>(n));
}

} // namespace

TranspositionTable::TranspositionTable() : TranspositionTable(DEFAULT_HASH_ENTRIES) {}

TranspositionTable::TranspositionTable(std::int64_t n) {
    if (n > 0) resize(n);
}

TranspositionTable::~TranspositionTable() {
    freeEntries(entries, count);
}

void TranspositionTable::resize(std::int64_t n) {
    assert(!inUse.load() && "the table is resized only while no search runs");
    freeEntries(entries, count);
    entries = nullptr;
    count = 0;
    entries = allocateEntries(n);
    if (entries) count = n;
}

bool TranspositionTable::tryResize(std::int64_t n) {
    assert(!inUse.load() && "the table is resized only while no search runs");
    HashEntry* const fresh = allocateEntries(n);
    if (!fresh) return false;
    freeEntries(entries, count);
    entries = fresh;
    count = n;
    return true;
}

// A large table gives its pages back instead where the system allows it:
// clearing gigabytes takes no time, and the pages are backed anew as the
// next search touches them. A small one is written, so that its pages stay.
void TranspositionTable::clear() {
    age = 0;
    if (!entries) return;
    const std::size_t bytes = sizeof(HashEntry) * static_cast<std::size_t>(count);
    if (bytes >= PARALLEL_CLEAR_BYTES && zeroLargeBlock(entries, bytes)) return;
    emptyEntries(entries, count);
}

// The entry is copied whole before it is looked at, so that every read of a
// slot another thread may be writing happens here.
bool TranspositionTable::probe(HashKey key, HashEntry& found, TableCounters& counters) const {
    found = entries[slot(key)];
    if (found.bound != BOUND_EMPTY && found.keyLow == keyLow(key) &&
        found.keyHigh == keyHigh(key)) {
        ++counters.hits;
        return true;
    }
    ++counters.misses;
    return false;
}

// Each entry is copied whole before it is looked at, as in probe.
int TranspositionTable::usedPermille() const {
    const std::int64_t sample = std::min(count, HASH_FULL_SAMPLE);
    if (sample == 0) return 0;
    std::int64_t used = 0;
    for (std::int64_t i = 0; i < sample; ++i) {
        const HashEntry entry = entries[i];
        if ((entry.bound & 7) != BOUND_EMPTY && entry.age == age) used += 1;
    }
    return static_cast<int>(used * 1000 / sample);
}

template <bool Shared>
void TranspositionTable::store(HashKey key, int bound, int depth, int value, const Move* move,
                               TableCounters& counters) {
    HashEntry& entry = entries[slot(key)];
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

std::int64_t largestPowerOfTwoAtMost(std::uint64_t quotient) {
    if (quotient == 0) return 0;
    std::uint64_t power = 1;
    while (power <= quotient / 2 && power < static_cast<std::uint64_t>(MAX_HASH_ENTRIES))
        power *= 2;
    return static_cast<std::int64_t>(power);
}

std::int64_t entriesForCommandLineMegabytes(std::uint64_t megabytes) {
    return largestPowerOfTwoAtMost(((megabytes + 1) * 1048576u) / 18u);
}

std::int64_t entriesForOptionMegabytes(std::uint64_t megabytes) {
    return largestPowerOfTwoAtMost((megabytes * 1048576u) / 18u);
}

} // namespace vardel

// Thread-sanitizer builds: the unlocked sharing of the entries between
// search threads is by design (see the header), and probe, store and the
// sample of usedPermille are the only code that touches them while threads
// search; the sanitizer is told so, and nothing else.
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
           "race:vardel::TranspositionTable::store\n"
           "race:vardel::TranspositionTable::usedPermille\n";
}
#endif
