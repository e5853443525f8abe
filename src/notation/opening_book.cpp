// Loading the opening book and looking positions up in it.
#include "notation/opening_book.h"

#include "board/position.h"
#include "platform/log_file.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace vardel {

namespace {

// Fills an OpeningBook from a file or from memory and answers weight queries on it. Both load
// routes clear the book and then run the same loadFrom template, which draws its bytes from a
// FileSource or a BufferSource and hands the table over once the last slot is decoded. A lookup
// turns the key into a start slot and walks forward, wrapping at the end of the table. Choosing a
// move builds on that lookup: it tries the generated moves on the caller's board and weighs the
// positions they lead to.
std::uint32_t readLittleEndian32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Where the book's bytes come from: a file or a buffer. read fills exactly n
// bytes or reports false; remaining is the number of bytes left, or -1 when
// the source cannot tell.
class FileSource {
  public:
    explicit FileSource(std::FILE* file) : file_(file) {}
    bool read(unsigned char* out, std::size_t n) { return std::fread(out, 1, n, file_) == n; }
    // Measured by seeking to the end and back, so the next read continues where the last one
    // stopped. A -1 makes loadFrom skip its length check; missing data then shows up as a short
    // chunk read.
    long long remaining() {
        const long here = std::ftell(file_);
        if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return -1;
        const long end = std::ftell(file_);
        if (std::fseek(file_, here, SEEK_SET) != 0) return -1;
        return end < here ? -1 : static_cast<long long>(end - here);
    }
    // A short fread looks the same for a read error and for the end of the file; this tells them
    // apart for the log line.
    bool failed() const { return std::ferror(file_) != 0; }

  private:
    std::FILE* file_;
};

// Borrows the caller's bytes, which must stay valid while the source is in use.
class BufferSource {
  public:
    BufferSource(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    bool read(unsigned char* out, std::size_t n) {
        // offset_ never passes size_, so the subtraction cannot wrap, whereas offset_ + n could. A
        // refused read consumes nothing.
        if (size_ - offset_ < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            out[i] = data_[offset_ + i];
        offset_ += n;
        return true;
    }
    long long remaining() const { return static_cast<long long>(size_ - offset_); }
    bool failed() const { return false; }

  private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// The fault brings its own leading space and line end: "in memory" and " holds no slots !" give
// "Book file in memory holds no slots !".
void logBookFault(std::string_view name, std::string_view fault) {
    std::string line = "Book file ";
    line += name;
    line += fault;
    logText(line);
}

// Reads header and slots into book, which the caller has cleared. Nothing is
// kept unless every announced slot was read.
template <class Source> bool loadFrom(OpeningBook& book, Source& source, std::string_view name) {
    unsigned char header[BOOK_HEADER_BYTES];
    if (!source.read(header, sizeof header)) {
        logBookFault(name, source.failed() ? " cannot be read whole !\r\n"
                                           : " is shorter than its header !\r\n");
        return false;
    }
    const std::uint32_t slotCount = readLittleEndian32(header + 4);
    if (slotCount == 0) {
        logBookFault(name, " holds no slots !\r\n");
        return false;
    }
    // Check the length before allocating, so that a few bytes of garbage
    // cannot ask for gigabytes.
    const long long needed = static_cast<long long>(slotCount) * BOOK_SLOT_BYTES;
    const long long remaining = source.remaining();
    // 1000 slots need 12000 bytes after the header. Surplus bytes are accepted and ignored.
    if (remaining >= 0 && remaining < needed) {
        logBookFault(name, " is shorter than its header announces !\r\n");
        return false;
    }

    std::unique_ptr<BookSlot[]> slots;
    try {
        // Failure may arrive as a null pointer or as an exception; both end as null slots and one
        // log line.
        slots.reset(new (std::nothrow) BookSlot[slotCount]);
    } catch (const std::exception&) {
        slots.reset();
    }
    if (!slots) {
        logBookFault(name, " is too large to allocate !\r\n");
        return false;
    }

    // Decode in chunks: the file is little-endian whatever the machine is.
    constexpr std::size_t CHUNK_SLOTS = 1024;
    unsigned char chunk[CHUNK_SLOTS * BOOK_SLOT_BYTES];
    // The step is at the end of the body, by the chunk's size: 2500 slots are read as 1024, 1024
    // and 452.
    for (std::uint32_t first = 0; first < slotCount;) {
        const std::size_t count = slotCount - first < CHUNK_SLOTS ? slotCount - first : CHUNK_SLOTS;
        if (!source.read(chunk, count * BOOK_SLOT_BYTES)) {
            logBookFault(name, source.failed() ? " cannot be read whole !\r\n"
                                               : " is shorter than its header announces !\r\n");
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char* bytes = chunk + i * BOOK_SLOT_BYTES;
            slots[first + i] = BookSlot{readLittleEndian32(bytes), readLittleEndian32(bytes + 4),
                                        readLittleEndian32(bytes + 8)};
        }
        first += static_cast<std::uint32_t>(count);
    }

    // slots and slotCount change together, because weightOf trusts slotCount as the array's
    // length.
    book.slots = std::move(slots);
    book.slotCount = slotCount;
    book.plyLimit = static_cast<std::int32_t>(readLittleEndian32(header + 8));
    book.usedSlots = static_cast<std::int32_t>(readLittleEndian32(header + 12));
    book.gameCount = static_cast<std::int32_t>(readLittleEndian32(header + 20));
    return true;
}

} // namespace

void OpeningBook::clear() {
    slots.reset();
    slotCount = 0;
    plyLimit = 0;
    usedSlots = 0;
    gameCount = 0;
}

void OpeningBook::loadBook() {
    loadBookFile(BOOK_FILE_NAME);
}

bool OpeningBook::loadBookFile(const char* path) {
    clear();
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        // No line end: this text is written exactly so.
        logText(std::string("Unable to load ") + path + " !");
        return false;
    }
    FileSource source(file);
    const bool loaded = loadFrom(*this, source, path);
    // Reached on success and failure alike, since loadFrom reports faults by its return value.
    std::fclose(file);
    return loaded;
}

// The slots are decoded copies, so the book does not refer to data after the return.
bool OpeningBook::loadBookBytes(const unsigned char* data, std::size_t size) {
    clear();
    BufferSource source(data, size);
    return loadFrom(*this, source, "in memory");
}

std::uint32_t OpeningBook::weightOf(HashKey key) const {
    // Also keeps the modulo below from dividing by zero.
    if (slotCount == 0) return 0;
    const std::uint32_t low = keyLow(key);
    const std::uint32_t high = keyHigh(key);
    // With 5 slots, key 13 starts at slot 3 and the walk goes 3, 4, 0, 1, leaving out slot 2.
    std::uint32_t index = static_cast<std::uint32_t>(key % slotCount);
    // At most slotCount - 1 slots: the one just before the start is never
    // examined, so a one-slot table finds nothing.
    for (std::uint32_t examined = 0; examined + 1 < slotCount; ++examined) {
        const BookSlot& slot = slots[index];
        if (slot.weight == 0) return 0;
        if (slot.keyLow == low && slot.keyHigh == high) return slot.weight;
        index = index + 1 == slotCount ? 0 : index + 1;
    }
    return 0;
}

std::uint32_t OpeningBook::bookWeight(const Position& pos) const {
    return weightOf(pos.hashKey);
}

Move OpeningBook::chooseBookMove(Position& pos) {
    Move best{};
    if (slotCount == 0) return best;
    std::uint32_t bestWeight = 0;
    MoveList list;
    list.generateAll(pos);
    for (int i = 0; i < list.count; ++i) {
        Move move = list.entries[i].move;
        UndoRecord undo;
        // A move that makeMove rejects is skipped without unmakeMove.
        if (!pos.makeMove(move, undo)) continue;
        // Must come before unmakeMove, while hashKey still belongs to the position after the move.
        const std::uint32_t weight = bookWeight(pos);
        pos.unmakeMove(move, undo);
        // Starting from 0, weights 0, 7, 12, 12 select the third move.
        if (weight > bestWeight) {
            bestWeight = weight;
            best = move;
        }
    }
    return best;
}

} // namespace vardel
