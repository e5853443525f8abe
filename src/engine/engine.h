// The engine: what the program has once, in one object that main makes and
// hands to the conversation that runs. It owns the game's record and board,
// the lock that guards them, the transposition table the searches share,
// the three clocks a conversation chooses from, the opening book and the
// Brain (the search thread with its worker, whose evaluation state is the
// engine's), and puts new game positions on the board. The conversations,
// the engine's turn, the tools and the tests reach the game through an
// Engine they are given; the lower layers never do: the board functions, the
// evaluation and the search work only on the board, worker and table they
// are given.
#pragma once

#include "board/game.h"
#include "board/move.h"
#include "board/position.h"
#include "notation/opening_book.h"
#include "platform/mutex.h"
#include "search/brain.h"
#include "search/search_listener.h"
#include "search/strength.h"
#include "search/time_control.h"
#include "search/transposition_table.h"

#include <string_view>

namespace vardel {

// What a search of the game's board is given: where it reports, its clock
// and its limits.
struct SearchOrder {
    SearchListener* listener = nullptr;
    TimeControl* clock = nullptr;
    int maxDepth = 60;
    NodeCount nodeLimit = NO_NODE_LIMIT;
    int multiPv = 1;
    const Move* searchMoves = nullptr; // the root moves to search; none: all
    int searchMoveCount = 0;
    StrengthLevel level;            // inactive: full strength
    SeededRandom* random = nullptr; // where a limited search draws its move
};

// The worker's board and record become copies of the game's board and
// record, and its listener, clock and limits those of the order. The clock
// is not started and the stop flag is left as it is.
void aimWorker(SearchWorker& worker, const Position& gameBoard, const SearchOrder& order);

// What a search of the game's board found.
struct SearchOutcome {
    bool found = false; // false when the side to move has no legal move
    SearchResult result{};
};

// The engine is large (about 190 KB: the game record, the boards), so the
// programs make it on the heap, and it holds its own address (the board
// records into the engine's game), so it is never copied. The table's block
// is allocated on its own.
class Engine {
  public:
    // A table of the default size, the empty board; start() sets up the rest.
    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The one-time start of the engine, in its fixed order: the start-up
    // tables, the start position, the Brain's thread, the evaluation's
    // parameter sets and the book. Does nothing after its first run.
    // Protocol thread.
    void start();
    bool started() const { return started_; }

    // Sets up the position of the FEN text. With keepTables on, the
    // transposition table, the pawn table and lastScore (the evaluation
    // state of the Brain's worker) carry over; with it off, both tables are
    // emptied and lastScore takes the new position's static value. Runs on
    // the protocol thread (or at start-up) under positionLock, after the
    // Brain has been stopped.
    //
    // The FEN reader itself is lenient, but a board the engine cannot
    // search or evaluate safely is refused: not exactly one king per colour,
    // more than two pieces of one kind other than pawns, more than eight
    // pawns of a colour, a pawn on the first or last rank, the side not to
    // move in check, or more pseudo-legal moves for either colour than a
    // move list holds. A refusal logs one "Illegal position: ..." line,
    // leaves the previous position, game history, tables and scores exactly
    // as they were, and returns false.
    bool setPosition(std::string_view fen, bool keepTables);

    // Empties the transposition table and the pawn tables of every search
    // thread. Protocol thread, under positionLock, with no turn running.
    void clearTables();

    // How set-ups treat Chess960. FROM_FEN (the tools) plays a position as
    // Chess960 when its FEN needs it (castling rooks named by file, or a
    // right whose king or rook is not on its standard square); STANDARD (UCI
    // with UCI_Chess960 off, XBoard's normal variant) refuses such a FEN;
    // CHESS960 plays every position as Chess960, the standard start too.
    // Protocol thread, between searches.
    enum class Variant { FROM_FEN, STANDARD, CHESS960 };
    Variant variant = Variant::FROM_FEN;

    // The start position of a new game: tables emptied, lastScore 0 for both.
    void setStartPosition();

    // Why the last refused set-up was refused (English, no line end); empty
    // when the last set-up was accepted.
    const char* setupRefusalReason() const { return lastRefusal_; }

    // lastScore of both sides from the static value of the game's board, as
    // after a "position" command.
    void rememberStaticScore();

    // A fresh worker, a new game, then the position as a GUI sends it (the
    // tables kept, lastScore from the static value): the state of a freshly
    // started engine that was sent "position fen F". False when the set-up
    // refuses the position. For the tools and tests, which search many
    // positions in one process; only while no turn runs.
    bool setUpFresh(std::string_view fen);

    // Searches the game's board with the Brain's worker on the calling
    // thread, to the depth or until the clock (already given its level) runs
    // out; the clock is started here. The board then holds what the search
    // left at its root, as after a turn. For the tools and tests; only while
    // no turn runs.
    SearchOutcome searchGameBoard(TimeControl& clock, int depth, SearchListener* listener);

    // First: the engine and its worker are each allocated on pages of their
    // own and otherwise begin alike (a game record, then a board); with the
    // table after the engine's game and board, the counters a probe writes
    // sat at the same place within a page as the worker's evaluation state,
    // and loads of the one waited on stores to the other (4K aliasing: the
    // search ran about 4 % slower). At the front they meet only the worker's
    // record count and first entry.
    TranspositionTable transpositionTable;

    // The game's moves, and the board they led to, which records into it.
    Game game;
    Position position;
    // Guards the game's board and record between the protocol thread and
    // the search thread: the protocol thread holds it for set-ups, the GUI's
    // moves and the commands that read the board; the search thread holds it
    // for a whole turn, from the copy its worker searches to the move played.
    Mutex positionLock;

    MoveTimeControl moveTimeControl;
    InfiniteTimeControl infiniteTimeControl;
    TimeManager timeManager;
    OpeningBook openingBook;
    // Made after the table and the game; it starts with the time manager as
    // its clock.
    Brain brain;

  private:
    const char* lastRefusal_ = ""; // protocol thread
    bool started_ = false;         // protocol thread
};

} // namespace vardel
