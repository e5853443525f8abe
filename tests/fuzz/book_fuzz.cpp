// libFuzzer target: the book loader and the lookup on arbitrary bytes. Either
// the book loads with every announced slot read, or it stays empty.
#include "notation/opening_book.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One book for the whole run, as an engine keeps its book: each input
    // loads over what the previous one left.
    static vardel::OpeningBook openingBook;
    const bool loaded = openingBook.loadBookBytes(data, size);
    if (loaded != (openingBook.slotCount > 0)) std::abort();
    if (!loaded) {
        if (openingBook.slots) std::abort();
        return 0;
    }
    if (vardel::BOOK_HEADER_BYTES + vardel::BOOK_SLOT_BYTES * openingBook.slotCount > size) {
        std::abort();
    }
    // Look up the keys stored in the table and a few that start the walk at
    // every slot of a small table.
    for (std::uint32_t i = 0; i < openingBook.slotCount && i < 64; ++i) {
        const vardel::BookSlot& slot = openingBook.slots[i];
        const vardel::HashKey key = static_cast<vardel::HashKey>(slot.keyHigh) << 32 | slot.keyLow;
        openingBook.weightOf(key);
        openingBook.weightOf(i);
    }
    openingBook.clear();
    return 0;
}
