// Book commands of the developer program: the engine's book move for a
// position, and a writer that makes small book files from weighted FEN lines.
#include "board/position.h"
#include "book_table.h"
#include "commands.h"
#include "engine/engine.h"
#include "notation/move_text.h"
#include "notation/opening_book.h"

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace vardel {

namespace {

// Splits at runs of blanks and tabs.
std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        if (i > start) fields.push_back(text.substr(start, i - start));
    }
    return fields;
}

// A whole decimal number from 1 to 2^32 - 1, or 0 for anything else.
std::uint32_t parseWeight(std::string_view text) {
    if (text.empty() || text.size() > 10) return 0;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(value) : 0;
}

// The engine's FEN reader takes anything; a book should hold only real boards,
// so the fields are checked here: eight rows of eight squares with one king a
// side, the side to move, castling rights, an en-passant square and at most
// the two counters. Returns the fault, or nullptr.
const char* fenFault(std::string_view fen) {
    const std::vector<std::string_view> fields = splitFields(fen);
    if (fields.size() < 2) return "a FEN needs at least the board and the side to move";
    if (fields.size() > 6) return "too many FEN fields";
    int rows = 1;
    int squares = 0;
    int whiteKings = 0;
    int blackKings = 0;
    for (char c : fields[0]) {
        if (c == '/') {
            if (squares != 8) return "a row of the board does not hold eight squares";
            ++rows;
            squares = 0;
        } else if (c >= '1' && c <= '8') {
            squares += c - '0';
        } else if (std::string_view("PNBRQKpnbrqk").find(c) != std::string_view::npos) {
            ++squares;
            whiteKings += c == 'K';
            blackKings += c == 'k';
        } else {
            return "unknown character on the board";
        }
        if (squares > 8) return "a row of the board holds more than eight squares";
    }
    if (rows != 8 || squares != 8) return "the board does not have eight rows of eight squares";
    if (whiteKings != 1 || blackKings != 1) return "the board needs one king of each colour";
    if (fields[1] != "w" && fields[1] != "b") return "the side to move is neither w nor b";
    if (fields.size() > 2 && fields[2] != "-") {
        for (char c : fields[2]) {
            if (std::string_view("KQkq").find(c) == std::string_view::npos) {
                return "bad castling rights";
            }
        }
    }
    if (fields.size() > 3 && fields[3] != "-") {
        const std::string_view ep = fields[3];
        if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || (ep[1] != '3' && ep[1] != '6')) {
            return "bad en-passant square";
        }
    }
    for (std::size_t i = 4; i < fields.size(); ++i) {
        for (char c : fields[i]) {
            if (c < '0' || c > '9') return "a move counter is not a number";
        }
    }
    return nullptr;
}

struct BookLine {
    HashKey key;
    std::uint32_t weight;
    int lineNumber;
};

} // namespace

int bookmoveCommand(Engine& engine, int argc, char** argv) {
    if (argc < 1) {
        std::fprintf(stderr, "usage: bookmove FEN|startpos\n");
        return TOOL_USAGE_ERROR;
    }
    const std::string fen = fenFromArguments(argc, argv);
    if (const char* fault = fenFault(fen)) {
        std::fprintf(stderr, "bookmove: %s\n", fault);
        return TOOL_USAGE_ERROR;
    }
    engine.openingBook.loadBook();
    if (engine.openingBook.slotCount == 0)
        std::fprintf(stderr, "no book loaded from %s\n", BOOK_FILE_NAME);
    setUpToolPosition(engine, fen);
    const Move move = engine.openingBook.chooseBookMove(engine.position);
    std::printf("%s\n", move.isNone() ? "none" : coordinateText(move).c_str());
    return 0;
}

// bookwrite OUT.book [SLOTS]: reads "<weight> FEN" lines from standard input
// and writes a book in which every position sits where the engine's lookup
// walks to it. The table has SLOTS slots, by default twice the number of
// positions plus one. Any bad line is reported and no file is written.
int bookwriteCommand(Engine& engine, int argc, char** argv) {
    if (argc < 1 || argc > 2) {
        std::fprintf(stderr, "usage: bookwrite OUT.book [SLOTS] < lines of \"<weight> FEN\"\n");
        return TOOL_USAGE_ERROR;
    }
    std::uint32_t slotCount = 0;
    if (argc == 2) {
        slotCount = parseWeight(argv[1]);
        if (slotCount == 0) {
            std::fprintf(stderr, "bookwrite: SLOTS must be a number from 1 to 4294967295\n");
            return TOOL_USAGE_ERROR;
        }
    }

    std::vector<BookLine> lines;
    bool bad = false;
    std::string text;
    for (int lineNumber = 1; std::getline(std::cin, text); ++lineNumber) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        const std::string_view line(text);
        const std::size_t begin = line.find_first_not_of(" \t");
        if (begin == std::string_view::npos) continue; // blank line
        const std::size_t end = line.find_first_of(" \t", begin);
        const std::string_view weightText =
            line.substr(begin, end == std::string_view::npos ? line.npos : end - begin);
        // The FEN without the blanks around it: the engine's reader wants its
        // board field first.
        std::string_view fen;
        if (end != std::string_view::npos) {
            const std::size_t fenBegin = line.find_first_not_of(" \t", end);
            if (fenBegin != std::string_view::npos) {
                fen = line.substr(fenBegin, line.find_last_not_of(" \t") + 1 - fenBegin);
            }
        }

        const std::uint32_t weight = parseWeight(weightText);
        const char* fault =
            weight == 0 ? "the weight must be a number from 1 to 4294967295" : fenFault(fen);
        if (fault) {
            std::fprintf(stderr, "bookwrite: line %d: %s\n", lineNumber, fault);
            bad = true;
            continue;
        }
        setUpToolPosition(engine, std::string(fen));
        const HashKey key = engine.position.hashKey;
        for (const BookLine& earlier : lines) {
            if (earlier.key == key) {
                std::fprintf(stderr, "bookwrite: line %d: the position of line %d again\n",
                             lineNumber, earlier.lineNumber);
                bad = true;
            }
        }
        lines.push_back({key, weight, lineNumber});
    }
    if (bad) return 1;

    if (slotCount == 0) {
        slotCount = static_cast<std::uint32_t>(2 * lines.size() + 1);
    }
    std::vector<BookSlot> table;
    try {
        table.assign(slotCount, BookSlot{0, 0, 0});
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "bookwrite: no memory for %u slots\n", slotCount);
        return 1;
    }
    // The lookup walks at most slotCount - 1 slots from key mod slotCount; a
    // position must lie within that walk, in the first empty slot.
    for (const BookLine& entry : lines) {
        if (!placeInBookTable(table, entry.key, entry.weight)) {
            std::fprintf(stderr, "bookwrite: line %d: no room in a table of %u slots\n",
                         entry.lineNumber, slotCount);
            return 1;
        }
    }
    // Not built from games: no ply limit, no game count.
    if (!writeBookFile(argv[0], table, 0, 0)) {
        std::fprintf(stderr, "bookwrite: cannot write %s\n", argv[0]);
        return 1;
    }
    std::printf("%zu positions in %u slots written to %s\n", lines.size(), slotCount, argv[0]);
    return 0;
}

} // namespace vardel
