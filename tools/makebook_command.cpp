// makebook: an opening book made from PGN game collections.
//
// Each game is replayed from the start position for its first plies; every
// position reached by a move earns, once per game, a point for being played
// plus the result points of the side that made the move into it (win 2,
// draw 1, loss or unknown result 0). Positions reached in enough games go
// into a book table under their Zobrist keys, which is exactly what the
// engine's book lookup lets each legal move look up.
//
// The files stream through one game at a time; what grows is only the table
// of counters, one 16-byte entry per distinct position.
#include "board/game.h"
#include "board/position.h"
#include "book_table.h"
#include "commands.h"
#include "engine/engine.h"
#include "notation/san_move.h"
#include "pgn_reader.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace vardel {

namespace {

constexpr int DEFAULT_PLY_LIMIT = 20;
constexpr int MAX_PLY_LIMIT = 1000;
constexpr std::uint32_t DEFAULT_MIN_GAMES = 2;
constexpr std::uint32_t COUNTER_LIMIT = 0xFFFFFFFFu;

// The weight a game adds to a position: PLAYED_POINTS, plus the result
// points of the side that moved into it.
constexpr std::uint32_t PLAYED_POINTS = 1;
constexpr std::uint32_t WIN_POINTS = 2;
constexpr std::uint32_t DRAW_POINTS = 1;
constexpr std::uint32_t LOSS_POINTS = 0; // also for an unknown result

constexpr const char* USAGE =
    "usage: makebook [--plies N] [--min-games K] OUT.book GAMES.pgn...\n"
    "  N: plies of each game that count, 1 to 1000 (default 20)\n"
    "  K: games that must reach a position for it to be kept, at least 1 (default 2)\n";

std::uint32_t saturatingAdd(std::uint32_t a, std::uint32_t b) {
    return a > COUNTER_LIMIT - b ? COUNTER_LIMIT : a + b;
}

// Counters per position key in an open-addressing table of a power-of-two
// size, doubled when two thirds full. games 0 marks a free entry: a counted
// position was reached in at least one game.
class PositionCounts {
  public:
    struct Entry {
        HashKey key;
        std::uint32_t games;
        std::uint32_t weight;
    };

    PositionCounts() : entries_(std::size_t{1} << INITIAL_BITS), bits_(INITIAL_BITS) {}

    // Throws std::bad_alloc when the table cannot grow.
    void add(HashKey key, std::uint32_t weight) {
        if (3 * (used_ + 1) > 2 * entries_.size()) grow();
        Entry& entry = find(key);
        if (entry.games == 0) {
            entry.key = key;
            ++used_;
        }
        entry.games = saturatingAdd(entry.games, 1);
        entry.weight = saturatingAdd(entry.weight, weight);
    }

    const std::vector<Entry>& entries() const { return entries_; }

  private:
    static constexpr int INITIAL_BITS = 16;

    // Multiplicative hashing from the key's top bits, so the table's start
    // slots do not follow the book's key mod slotCount.
    Entry& find(HashKey key) {
        const std::size_t mask = entries_.size() - 1;
        std::size_t index = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
        while (entries_[index].games != 0 && entries_[index].key != key)
            index = (index + 1) & mask;
        return entries_[index];
    }

    void grow() {
        std::vector<Entry> old(entries_.size() * 2);
        old.swap(entries_);
        ++bits_;
        for (const Entry& entry : old) {
            if (entry.games != 0) find(entry.key) = entry;
        }
    }

    std::vector<Entry> entries_;
    int bits_;
    std::size_t used_ = 0;
};

struct Summary {
    long long gamesRead = 0;
    long long otherStart = 0;
    long long illegal = 0;
    long long ambiguous = 0;
};

// The FEN tag of a game from the normal start: board, side to move,
// castling rights and en-passant square as in the start position (the move
// counters may differ).
bool isStandardStart(std::string_view fen) {
    std::string_view standard = START_FEN;
    for (int field = 0; field < 4; ++field) {
        const auto take = [](std::string_view& text) {
            const std::size_t begin = text.find_first_not_of(" \t");
            if (begin == std::string_view::npos) {
                text = {};
                return std::string_view{};
            }
            const std::size_t end = text.find_first_of(" \t", begin);
            const std::string_view word = text.substr(begin, end - begin);
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end);
            return word;
        };
        if (take(fen) != take(standard)) return false;
    }
    return true;
}

class BookBuilder {
  public:
    // Each game starts from a copy of the engine's board as it is now.
    BookBuilder(int plyLimit, Engine& engine)
        : engine_(engine), plyLimit_(static_cast<std::size_t>(plyLimit)), start_(engine.position) {}

    // Replays one game and credits the positions it reached.
    void addGame(const PgnGame& record, const char* path, long long number, Summary& summary) {
        if (record.hasFen && !isStandardStart(record.fen)) {
            ++summary.otherStart;
            return;
        }
        engine_.position = start_;
        engine_.game.clear();
        reached_.clear();
        for (std::size_t index = 0; index < record.moves.size() && index < plyLimit_; ++index) {
            const std::string& text = record.moves[index];
            Move move;
            const SanMatch match = findSanMove(engine_.position, text, move);
            UndoRecord undo;
            if (match != SanMatch::LEGAL || !engine_.position.makeMove(move, undo)) {
                const bool ambiguous = match == SanMatch::AMBIGUOUS;
                ++(ambiguous ? summary.ambiguous : summary.illegal);
                std::fprintf(stderr, "%s:game %lld: %s move '%s'\n", path, number,
                             ambiguous ? "ambiguous" : "illegal", text.c_str());
                break;
            }
            creditOnce(static_cast<int>(index) + 1);
        }

        std::uint32_t points[2] = {LOSS_POINTS, LOSS_POINTS};
        const std::string_view result = record.result();
        if (result == "1-0") {
            points[WHITE] = WIN_POINTS;
        } else if (result == "0-1") {
            points[BLACK] = WIN_POINTS;
        } else if (result == "1/2-1/2") {
            points[WHITE] = points[BLACK] = DRAW_POINTS;
        }
        for (const Reached& entry : reached_) {
            // Ply 1 is White's move.
            const int mover = (entry.ply - 1) % 2 == 0 ? WHITE : BLACK;
            counts_.add(entry.key, PLAYED_POINTS + points[mover]);
        }
    }

    const PositionCounts& counts() const { return counts_; }

  private:
    struct Reached {
        HashKey key;
        int ply;
    };

    // A game credits a position once, however often it comes back. It can
    // come back only while no pawn has moved and nothing has been taken, so
    // only the last halfmoveClock plies need a look.
    void creditOnce(int ply) {
        const HashKey key = engine_.position.hashKey;
        for (std::size_t i = reached_.size();
             i-- > 0 && reached_[i].ply >= ply - engine_.position.halfmoveClock;) {
            if (reached_[i].key == key) return;
        }
        reached_.push_back(Reached{key, ply});
    }

    Engine& engine_;
    std::size_t plyLimit_;
    Position start_;
    PositionCounts counts_;
    std::vector<Reached> reached_;
};

int usage() {
    std::fputs(USAGE, stderr);
    return TOOL_USAGE_ERROR;
}

} // namespace

// makebook [--plies N] [--min-games K] OUT.book GAMES.pgn...
//   1. check the arguments and that every game file can be opened;
//   2. stream the games through the builder, file by file;
//   3. keep the positions of at least K games, place them with the
//      lookup's walk in a table of a prime size at least twice their number;
//   4. write the book and the summary.
// Nothing is written when a game file cannot be read.
int makebookCommand(Engine& engine, int argc, char** argv) {
    int plyLimit = DEFAULT_PLY_LIMIT;
    std::int64_t minGames = DEFAULT_MIN_GAMES;
    // Options may stand anywhere; a file whose name starts with "--" can be
    // given as ./--name.
    std::vector<const char*> paths;
    for (int arg = 0; arg < argc; ++arg) {
        const std::string_view word = argv[arg];
        if (word.substr(0, 2) != "--") {
            paths.push_back(argv[arg]);
            continue;
        }
        if (arg + 1 >= argc) return usage();
        const char* value = argv[++arg];
        if (word == "--plies") {
            if (!parseNumber(value, 1, MAX_PLY_LIMIT, plyLimit)) return usage();
        } else if (word == "--min-games") {
            if (!parseNumber(value, 1, std::int64_t{COUNTER_LIMIT}, minGames)) return usage();
        } else {
            return usage();
        }
    }
    if (paths.size() < 2) return usage();
    const char* outPath = paths[0];
    const std::vector<const char*> gameFiles(paths.begin() + 1, paths.end());

    for (const char* gameFile : gameFiles) {
        std::FILE* file = std::fopen(gameFile, "rb");
        if (!file) {
            std::fprintf(stderr, "makebook: cannot read %s: %s\n", gameFile, std::strerror(errno));
            return 1;
        }
        std::fclose(file);
    }

    // One set-up for all games: each game starts from a copy of this board.
    if (!engine.setPosition(START_FEN, false)) {
        std::fprintf(stderr, "makebook: the start position was refused\n");
        return 1;
    }
    Summary summary;
    std::vector<BookSlot> slots;
    std::size_t kept = 0;
    try {
        BookBuilder builder(plyLimit, engine);
        PgnGame record;
        for (const char* gameFile : gameFiles) {
            std::FILE* file = std::fopen(gameFile, "rb");
            if (!file) {
                std::fprintf(stderr, "makebook: cannot read %s: %s\n", gameFile,
                             std::strerror(errno));
                return 1;
            }
            PgnReader reader(file, static_cast<std::size_t>(plyLimit));
            long long number = 0;
            while (reader.readGame(record)) {
                ++number;
                ++summary.gamesRead;
                builder.addGame(record, gameFile, number, summary);
            }
            const bool failed = reader.failed();
            std::fclose(file);
            if (failed) {
                std::fprintf(stderr, "makebook: reading %s failed\n", gameFile);
                return 1;
            }
        }

        for (const PositionCounts::Entry& entry : builder.counts().entries())
            kept += entry.games != 0 && entry.games >= minGames;
        const std::uint32_t slotCount = primeAtLeast(2 * static_cast<std::uint64_t>(kept));
        if (slotCount == 0) {
            std::fprintf(stderr, "makebook: %zu positions are too many for one book\n", kept);
            return 1;
        }
        slots.assign(slotCount, BookSlot{0, 0, 0});
        for (const PositionCounts::Entry& entry : builder.counts().entries()) {
            // At most half the slots are taken, so the walk always finds room.
            if (entry.games != 0 && entry.games >= minGames)
                placeInBookTable(slots, entry.key, entry.weight);
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "makebook: out of memory\n");
        return 1;
    }

    const long long used = summary.gamesRead - summary.otherStart;
    const std::int32_t gameCount = used > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(used);
    if (!writeBookFile(outPath, slots, static_cast<std::int32_t>(plyLimit), gameCount)) {
        std::fprintf(stderr, "makebook: writing %s failed\n", outPath);
        return 1;
    }
    std::printf("games read: %lld\n", summary.gamesRead);
    std::printf("skipped, not from the standard start position: %lld\n", summary.otherStart);
    std::printf("truncated at an illegal move: %lld\n", summary.illegal);
    std::printf("truncated at an ambiguous move: %lld\n", summary.ambiguous);
    std::printf("positions kept: %zu (reached in at least %llu %s within %llu plies)\n", kept,
                static_cast<unsigned long long>(minGames), minGames == 1 ? "game" : "games",
                static_cast<unsigned long long>(plyLimit));
    std::printf("slots: %zu\n", slots.size());
    std::printf("book written to %s\n", outPath);
    return 0;
}

} // namespace vardel
