// Syzygy endgame tables, read through the Fathom prober library. This unit
// is the engine's only contact with the library: the search asks it for the
// win/draw/loss value of a position and for the root moves that keep the
// best result; the front-ends set the folders and the options.
//
// Fathom keeps its tables in process-wide state, so there is one set of
// tables per process, reached through tablebases(). Loading runs on the
// protocol thread while no search runs; the probes may come from every
// search thread at once. A build without the library (VARDEL_SYZYGY not
// defined) has the same interface, finds no tables and probes nothing.
//
// Guards around the library's 2019 snapshot:
//  - every file is checked before the library sees it (readable, the size
//    of a complete table, the table's magic number); a folder holding a
//    file that fails is handed to the library as a private folder of links
//    to (or copies of) the good files only, so the library never meets a
//    table it cannot load (its failed-load path clears a shared slot while
//    other threads read it);
//  - clearing the path resets the largest piece count the library keeps,
//    which its reset with an empty path forgets.
//  - the library is built without its lock, and it opens a table on first
//    use: every WDL table is opened at load, so the searches' concurrent
//    probes only read. DTZ tables are opened by the root ranking alone,
//    under a lock of its own.
#pragma once

#include "board/move.h"

#include <atomic>
#include <string>
#include <string_view>

namespace vardel {

struct Game;
struct Position;

// The separator of folders in a table path, as on the system's PATH.
#ifdef _WIN32
inline constexpr char TABLEBASE_PATH_SEPARATOR = ';';
#else
inline constexpr char TABLEBASE_PATH_SEPARATOR = ':';
#endif

// Win/draw/loss of a probe, for the side to move. Cursed wins and blessed
// losses are wins and losses that the 50-move rule turns into draws.
inline constexpr int WDL_FAILED = -1;
inline constexpr int WDL_LOSS = 0;
inline constexpr int WDL_BLESSED_LOSS = 1;
inline constexpr int WDL_DRAW = 2;
inline constexpr int WDL_CURSED_WIN = 3;
inline constexpr int WDL_WIN = 4;

// Option limits.
inline constexpr int TABLEBASE_MAX_PIECES = 7;
inline constexpr int TABLEBASE_MAX_PROBE_DEPTH = 100;

// What loading a path found.
struct TablebaseLoad {
    int tables = 0;   // usable table files (WDL and DTZ)
    int largest = 0;  // pieces of the largest usable table, kings included
    int unusable = 0; // table files refused (each named in the log)
    int opened = 0;   // WDL tables opened at load, before any search probes
};

class Tablebases {
  public:
    // Whether the program was built with the prober.
    Tablebases() = default;
    // Unloads the tables and removes the folder of links, when one was made.
    ~Tablebases();
    Tablebases(const Tablebases&) = delete;
    Tablebases& operator=(const Tablebases&) = delete;

    static bool builtIn();

    // Loads the tables in the folders of path (separated by
    // TABLEBASE_PATH_SEPARATOR); an empty path unloads them. Protocol
    // thread, while no search runs. Writes what it found, and every file it
    // refused with the reason, to the log.
    TablebaseLoad load(std::string_view path);
    // Pieces of the largest loaded table (0: none loaded).
    int largest() const { return largest_.load(std::memory_order_relaxed); }
    // The most pieces a position may have to be probed: the smaller of the
    // probe limit and the largest table.
    int cardinality() const;

    // Options (any thread; a search reads them when it starts).
    std::atomic<int> probeDepth{1}; // in plies
    std::atomic<int> probeLimit{TABLEBASE_MAX_PIECES};
    std::atomic<bool> use50MoveRule{true};

    // The win/draw/loss value of pos for its side to move, WDL_FAILED when
    // the tables cannot tell (too many pieces, castling rights, a missing
    // table). Only for positions whose 50-move counter is 0: the tables
    // know nothing of the counter. Any search thread; allocates nothing.
    int probeWdl(const Position& pos) const;

    // Root ranking: keeps in moves (count entries, the legal root moves)
    // only those that keep the best result the tables know, ranked by the
    // DTZ tables with the 50-move counter and the game's repetitions
    // counted (by the WDL tables alone when DTZ tables are missing). Returns
    // the number kept, or 0 when the root cannot be ranked (then nothing is
    // changed). When result is given it receives what the kept moves keep
    // for the side to move under the 50-move rule option: WDL_WIN, WDL_DRAW
    // (cursed wins and blessed losses among them while the rule counts) or
    // WDL_LOSS; WDL_FAILED when the root cannot be ranked. Serialised by a
    // lock of its own; any thread.
    int rankRootMoves(const Position& pos, const Game& record, Move* moves, int count,
                      int* result = nullptr);
    // What the tables say of pos with its legal moves and the game's
    // repetitions, as rankRootMoves' result; WDL_FAILED when they cannot tell.
    int rootResult(const Position& pos, const Game& record);

  private:
    std::atomic<int> largest_{0};
    std::string linkFolder_; // the private folder of links, when one was made
};

// The process's tables.
Tablebases& tablebases();

} // namespace vardel
