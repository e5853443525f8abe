// Book tables for the developer program: placement by the lookup's walk and
// the little-endian file image.
#include "book_table.h"

#include <cstdio>

namespace vardel {

namespace {

// Shifting takes the bytes out by value, so the file comes out the same on a host of either byte
// order: 0x01020304 is stored as 04 03 02 01.
void putLittleEndian32(unsigned char* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool isPrime(std::uint64_t n) {
    if (n < 2) return false;
    // A composite n has a divisor no larger than its square root, so the search can stop there; d
    // is 64 bits wide so that d * d cannot wrap for n near 2^32.
    for (std::uint64_t d = 2; d * d <= n; ++d) {
        if (n % d == 0) return false;
    }
    return true;
}

} // namespace

bool placeInBookTable(std::vector<BookSlot>& slots, HashKey key, std::uint32_t weight) {
    const std::uint32_t slotCount = static_cast<std::uint32_t>(slots.size());
    if (slotCount == 0) return false;
    std::uint32_t index = static_cast<std::uint32_t>(key % slotCount);
    // With 5 slots, key 13 starts at 3 and tries 3, 4, 0 and 1, but not 2. A one-slot table
    // therefore takes no key at all.
    for (std::uint32_t examined = 0; examined + 1 < slotCount; ++examined) {
        BookSlot& slot = slots[index];
        const bool matches = slot.keyLow == keyLow(key) && slot.keyHigh == keyHigh(key);
        // Slots are never emptied here, so a key stored by this walk cannot lie beyond the first
        // empty slot.
        if (slot.weight == 0 || matches) {
            slot = BookSlot{keyLow(key), keyHigh(key), weight};
            return true;
        }
        index = index + 1 == slotCount ? 0 : index + 1;
    }
    return false;
}

std::uint32_t primeAtLeast(std::uint64_t n) {
    // The 64-bit candidate can step past 0xFFFFFFFF and end the loop, where a 32-bit one would
    // wrap to 0. From 14 it tries 14, 15 and 16 and returns 17.
    for (std::uint64_t candidate = n < 2 ? 2 : n; candidate <= 0xFFFFFFFFu; ++candidate) {
        if (isPrime(candidate)) return static_cast<std::uint32_t>(candidate);
    }
    return 0;
}

bool writeBookFile(const char* path, const std::vector<BookSlot>& slots, std::int32_t plyLimit,
                   std::int32_t gameCount) {
    std::uint32_t usedSlots = 0;
    for (const BookSlot& slot : slots)
        usedSlots += slot.weight != 0;

    // Zeroed first because bytes 0 to 3 and 16 to 19 are not set below.
    unsigned char header[BOOK_HEADER_BYTES] = {};
    putLittleEndian32(header + 4, static_cast<std::uint32_t>(slots.size()));
    putLittleEndian32(header + 8, static_cast<std::uint32_t>(plyLimit));
    putLittleEndian32(header + 12, usedSlots);
    putLittleEndian32(header + 20, static_cast<std::uint32_t>(gameCount));

    std::FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    bool written = std::fwrite(header, 1, sizeof header, out) == sizeof header;
    constexpr std::size_t CHUNK_SLOTS = 4096;
    unsigned char chunk[CHUNK_SLOTS * BOOK_SLOT_BYTES];
    // The last chunk may be short: 5000 slots go out as 4096 and then 904.
    for (std::size_t first = 0; written && first < slots.size(); first += CHUNK_SLOTS) {
        const std::size_t count =
            slots.size() - first < CHUNK_SLOTS ? slots.size() - first : CHUNK_SLOTS;
        for (std::size_t i = 0; i < count; ++i) {
            unsigned char* bytes = chunk + i * BOOK_SLOT_BYTES;
            putLittleEndian32(bytes, slots[first + i].keyLow);
            putLittleEndian32(bytes + 4, slots[first + i].keyHigh);
            putLittleEndian32(bytes + 8, slots[first + i].weight);
        }
        const std::size_t bytes = count * BOOK_SLOT_BYTES;
        written = std::fwrite(chunk, 1, bytes, out) == bytes;
    }
    // fclose stands first so that the file is closed even after a failed write; it also reports
    // errors from flushing buffered data.
    written = std::fclose(out) == 0 && written;
    if (!written) std::remove(path);
    return written;
}

} // namespace vardel
