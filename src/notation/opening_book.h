// The opening book: an open-addressing table of positions, each known only by
// its 64-bit Zobrist key, with a weight. The file "vardel.book" is the table's
// memory image, every field little-endian:
//
//   offset  0  4 bytes  reserved          offset 12  4 bytes  usedSlots
//   offset  4  4 bytes  slotCount         offset 16  4 bytes  reserved
//   offset  8  4 bytes  plyLimit          offset 20  4 bytes  gameCount
//   offset 24  slotCount slots of 12 bytes: keyLow, keyHigh, weight
//
// A position with key K lives in the first free-or-matching slot from
// K mod slotCount on; a weight of 0 marks an empty slot.
#pragma once

#include "board/move.h"
#include "board/types.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vardel {

struct BookSlot {
    std::uint32_t keyLow;
    std::uint32_t keyHigh;
    std::uint32_t weight; // 0 = empty slot
};

inline constexpr const char* BOOK_FILE_NAME = "vardel.book";
inline constexpr std::size_t BOOK_HEADER_BYTES = 24;
inline constexpr std::size_t BOOK_SLOT_BYTES = 12;

// Loaded once on the main thread at start-up, read-only afterwards (the search
// thread reads it while it owns the position).
struct OpeningBook {
    std::uint32_t slotCount = 0; // 0 = no book
    std::int32_t plyLimit = 0;   // kept from the file, unused by the lookup
    std::int32_t usedSlots = 0;  // kept from the file, unused by the lookup
    std::unique_ptr<BookSlot[]> slots;
    std::int32_t gameCount = 0; // kept from the file, unused by the lookup

    // Reads "vardel.book" from the current directory. A file that cannot be
    // opened, is shorter than its header announces, holds no slots, cannot be
    // allocated or cannot be read whole leaves the book empty, with one log line.
    void loadBook();
    // The same from any path or from bytes in memory; true when a book with at
    // least one slot was loaded. The file name appears in the log lines.
    bool loadBookFile(const char* path);
    bool loadBookBytes(const unsigned char* data, std::size_t size);
    // Drops the table: slotCount 0, no slots.
    void clear();

    // The weight stored for the key, 0 when the walk from its start slot meets
    // an empty slot or gives up after slotCount - 1 slots.
    std::uint32_t weightOf(HashKey key) const;
    // The weight of the board's hashKey.
    std::uint32_t bookWeight(const Position& pos) const;
    // The legal move, in generation order, whose resulting position has the
    // greatest weight (strictly greater replaces); the word 0 when none has a
    // weight. Plays and takes back moves on the board.
    Move chooseBookMove(Position& pos);
};

} // namespace vardel
