// Building book files for the engine: an in-memory slot table filled with
// the same walk the engine's lookup takes, and the file writer.
//
// A key K goes into the first free-or-matching slot of the walk from
// K mod slotCount, which examines at most slotCount - 1 slots (the lookup
// never examines the slot just before the start). The file is the table's
// memory image after the 24-byte header; see notation/opening_book.h.
#pragma once

#include "board/types.h"
#include "notation/opening_book.h"

#include <cstdint>
#include <vector>

namespace vardel {

// Stores the weight for the key (replacing the weight of the same key);
// false when the walk finds no free slot. weight must not be 0, which marks
// an empty slot.
bool placeInBookTable(std::vector<BookSlot>& slots, HashKey key, std::uint32_t weight);

// The smallest prime at or above n (n >= 2), or 0 when there is none below 2^32.
std::uint32_t primeAtLeast(std::uint64_t n);

// Writes header and slots to path; usedSlots is counted from the table.
// False when the file cannot be written (a partly written file is removed).
bool writeBookFile(const char* path, const std::vector<BookSlot>& slots, std::int32_t plyLimit,
                   std::int32_t gameCount);

} // namespace vardel
