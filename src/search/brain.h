// The search: a SearchWorker owns everything one search reads and writes
// apart from the shared transposition table: its own copy of the board and
// of the game record, the evaluation's state (pawn table, the game's
// remembered score, the trade-down reference), all per-ply working memory
// (PlyFrames with move lists, histories, killers and principal variations),
// its counters and its copy of the limits. Every search function is a member
// and reads only the worker's board, so two workers can search side by side.
//
// The Brain is the engine's search thread: it owns the worker that searches
// the engine's turns and plays one turn each time it is told to think.
//
// A worker is allocated once, on the heap; nothing is allocated per node.
#pragma once

#include "board/game.h"
#include "board/move.h"
#include "board/position.h"
#include "board/types.h"
#include "eval/evaluation.h"
#include "platform/event.h"
#include "platform/mutex.h"
#include "platform/thread.h"
#include "search/search_listener.h"
#include "search/search_team.h"
#include "search/strength.h"
#include "search/tablebase.h"
#include "search/time_control.h"
#include "search/transposition_table.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

namespace vardel {

// Frames 0..99 are the plies a search may use; one spare frame at the end
// lets the quiescence search touch ply 100, where it returns at once.
inline constexpr int MAX_PLY = 100;
inline constexpr int FRAME_COUNT = MAX_PLY + 1;
inline constexpr int MAX_LINE_OBSERVERS = 20;

// Analysis limits a front-end may set for a search (UCI "MultiPV", "go nodes").
inline constexpr int MAX_MULTI_PV = 10; // best lines per iteration
inline constexpr NodeCount NO_NODE_LIMIT = INT64_MAX;
static_assert(MAX_CHOICE_LINES <= MAX_MULTI_PV);

// A search that runs longer than this reports its progress this often.
inline constexpr std::uint32_t PROGRESS_INTERVAL_MS = 1000;

struct PrincipalVariation;
struct OpeningBook;
class SearchWorker;
class TranspositionTable;

class LineObserver {
  public:
    virtual ~LineObserver() = default;
    virtual void onPrincipalVariation(const PrincipalVariation& line) = 0;
};

// A line of moves from one ply with its value. The root's line is the
// engine's answer; observers attached to it hear every change of it.
struct PrincipalVariation {
    Move moves[MAX_PLY];
    int score = 0;
    int length = 0;
    int observerCount = 0;
    LineObserver* observers[MAX_LINE_OBSERVERS] = {};
    bool muted = false;

    void clear() { length = 0; }
    // This line becomes move followed by the child's line, with the score;
    // observers are told unless the line is muted.
    void update(int newScore, Move move, const PrincipalVariation& child);
    // This line takes other's moves, length and score; its observers and its
    // muting stay, and nobody is told.
    void copyMovesFrom(const PrincipalVariation& other);
    void addObserver(LineObserver* observer);
    void announce() const;
    // Long notation, each move followed by one blank ("Nf3-g5 pd7-d5 ").
    std::string text() const;
    // Coordinate notation separated by blanks ("g1f3 d7d5").
    std::string coordinateLine() const;
    // Same length, score and moves (compared by Move::sameMove).
    bool sameLine(const PrincipalVariation& other) const;
};

// With helpers, children this deep are marked busy while a thread searches
// them, and put off by a thread that meets them while another searches them;
// a node puts off at most MAX_DEFERRED_MOVES, and searches further ones at
// once. Only nodes above DEFER_MAX_PLY mark and put off: a mark is a store
// into a line the other threads read and a locked exchange when it is taken
// away, which pays for itself only on a large subtree. Deep narrow endgame
// searches have many nodes a few plies from the horizon far below the root,
// each with a small tree under it; marking every one of them cost those
// searches a fifth of their speed.
inline constexpr int MAX_DEFERRED_MOVES = 64;
inline constexpr int DEFER_MIN_DEPTH = 3 * PLY;
inline constexpr int DEFER_MAX_PLY = 12;

// With helpers, each thread keeps the entries of the horizon's nodes (less
// than OWN_TABLE_DEPTH to go) in a small table of its own, of
// OWN_TABLE_ENTRIES entries (2.25 MB), beside the shared table. They are
// most of the stores and the least worth sharing, and each store into the
// shared table is a line the other cores must fetch again: storing them in
// the shared table cost two threads a tenth to a quarter of their speed
// against two separate processes, most in deep, narrow endgame searches.
inline constexpr int OWN_TABLE_DEPTH = PLY;
inline constexpr std::int64_t OWN_TABLE_ENTRIES = std::int64_t{1} << 17;

struct PlyFrame {
    MoveList moves; // the hint slot holds pvMove
    bool nullMoveMade;
    bool noStore;
    int extensionSum;
    int evalBonus;
    int plyHistory[64][64];
    Move killer1;
    Move killer2;
    PrincipalVariation pv;

    // The move this ply had in the last completed iteration's line.
    Move& pvMove() { return moves.hint; }
};

// Turns changes of the root line of a worker into searchInfo reports, once
// per distinct line and completed depth.
class SearchInfoObserver : public LineObserver {
  public:
    explicit SearchInfoObserver(const SearchWorker& worker) : worker_(worker) {}
    void onPrincipalVariation(const PrincipalVariation& line) override;

    PrincipalVariation lastLine; // observers are never copied along
    int lastDepth = 0;

  private:
    const SearchWorker& worker_;
};

// A counter the search thread writes and the protocol thread may read while
// a search runs (status lines): a relaxed atomic, which costs the search no
// more than a plain integer.
template <typename T> class BasicSharedCounter {
  public:
    constexpr BasicSharedCounter(T value = 0) : value_(value) {}
    BasicSharedCounter(const BasicSharedCounter& other) : value_(other.load()) {}
    BasicSharedCounter& operator=(const BasicSharedCounter& other) {
        store(other.load());
        return *this;
    }
    BasicSharedCounter& operator=(T value) {
        store(value);
        return *this;
    }
    BasicSharedCounter& operator+=(T delta) {
        store(load() + delta);
        return *this;
    }
    operator T() const { return load(); }
    T load() const { return value_.load(std::memory_order_relaxed); }
    void store(T value) { value_.store(value, std::memory_order_relaxed); }

  private:
    std::atomic<T> value_;
};
using SharedCounter = BasicSharedCounter<int>;
using SharedNodeCounter = BasicSharedCounter<NodeCount>;

// The counts of a search that grow with its nodes are 64-bit: an analysis of
// hours passes 2^31 nodes.
struct SearchStats {
    SharedNodeCounter nodes;
    NodeCount quiescenceNodes;
    NodeCount evaluations;
    NodeCount razorings;
    NodeCount extensions;
    NodeCount failHighs;
    NodeCount failHighsFirst;
    int maxPly;
    int maxQuiescencePly;
    SharedCounter completedDepth;
    int aspirationHits;
    int aspirationMisses;
    double plyTimeFactor;                            // never reset by a search
    TableCounters table;                             // this worker's probes and stores
    BasicSharedCounter<std::uint64_t> tablebaseHits; // endgame-table probes that answered
};

// A position the endgame tables call won scores just below the mate scores,
// less its distance from the root, so that the nearer win is preferred; a
// lost one the negation. Inside the mate range (WIN_BOUND) but never a mate
// score (above MATE_BOUND), so a table keeps it unchanged.
inline constexpr int TABLEBASE_WIN = MATE_BOUND;
// The table depth of a result from the endgame tables: deeper than any
// search, so that no search result replaces it.
inline constexpr int TABLEBASE_DEPTH = MAX_PLY * PLY;

// The result of a search: the move to play and its score.
struct SearchResult {
    Move move;
    int score;
    bool searched; // false when the only legal move was returned unsearched
};

// Brain states.
inline constexpr int IDLE = 0;
inline constexpr int THINKING = 2;

// Aspiration window constants (double precision, truncated where used).
inline constexpr double ASPIRATION_MIN = 10.11;
inline constexpr double ASPIRATION_START = 38.97;
inline constexpr double ASPIRATION_SHRINK = 13.26;
inline constexpr double ASPIRATION_WIDEN = 98.39;
inline constexpr double ASPIRATION_RETRIES = 1.41;

class SearchWorker {
  public:
    // An empty board; the table is the one the worker's searches share.
    explicit SearchWorker(TranspositionTable& sharedTable);
    SearchWorker(const SearchWorker&) = delete;
    SearchWorker& operator=(const SearchWorker&) = delete;

    // The board to search becomes a copy of root, and the record it records
    // into a copy of root's record (moves and keys), for the repetition
    // test and the last moves.
    void setRoot(const Position& root);

    // Searches the worker's board. False when the side to move has no
    // legal move; otherwise result holds the move and its score.
    bool searchBestMove(SearchResult& result);
    // A helper's search (the team has set its root and limits): iterative
    // deepening on the shared table until stopped or until all threads
    // together have used a node limit up, reporting nothing.
    void helpSearch();
    // A helper that did not search this time: it counted nothing.
    void forgetStatistics();
    // Empties the frames' moves, lines, killers and histories (the start of
    // every search; a helper's also once when it is made, so that its
    // memory is in place before its first search).
    void clearFrames();
    // Iterative deepening; true when stopped by the clock, stop or the node
    // limit.
    bool iterate();
    // Main worker with helpers, after they stopped: takes over a helper's
    // line of a deeper completed iteration than its own, and reports it.
    void adoptDeeperLine();
    // Searches the root moves from index first on (the ones before it are
    // excluded: better lines of MultiPV).
    int searchRoot(int depth, int alpha, int beta, int first = 0);
    // searchRoot inside the window rootAlpha..rootBeta, widened on each
    // failure until the value lies inside; ABORT_SCORE when stopped.
    int aspirationSearch(int depth, int first);
    // MultiPV: the further best lines of iteration k after its first.
    bool searchFurtherLines(int k, int depth, int lineCount);
    // Keeps only the root moves the search is restricted to: those the
    // front-end named, and of those the ones the endgame tables keep.
    void restrictRootMoves();
    // Takes the endgame-table options for the search that starts.
    void readTablebaseOptions();
    // Readies the worker's own table for a search that shares the table
    // (allocated the first time), or leaves it out of the search.
    void prepareOwnTable();
    // With the root in the endgame tables: the root moves that keep the
    // best result become tablebaseMoves (once per search, main worker).
    void rankTablebaseRoot();
    // MultiPV: one report per line of a completed depth, best first; with a
    // single line asked for (a strength level searching several), that line
    // as an ordinary report.
    void reportLines(int depth, int lineCount);
    // At a clock poll of the main worker: a progress report when the next
    // one is due (see SearchListener::searchProgress).
    void reportProgressWhenDue();
    void reportProgress();
    // Limited strength, after a completed depth: its lines become the
    // candidates the move is chosen from.
    void keepCandidates(int depth, int lineCount);
    // Limited strength, after the search: the root line becomes the
    // candidate the level chooses, reported when it is not the best.
    void playChosenLine();
    // The search of a node below the root, alone or on a shared table.
    int alphaBeta(int depth, int alpha, int beta, int ply);
    template <bool Shared> int alphaBetaNode(int depth, int alpha, int beta, int ply);
    // At a checkpoint of a search of several threads under a node limit
    // (main worker or helper): false when all threads together have used
    // the limit up, otherwise sets the next checkpoint.
    bool nodesLeft();
    int quiesce(int depth, int alpha, int beta, int ply);

    void scoreRootMoves();
    // Sorts the root list from index first on.
    void sortRootMoves(int first = 0);
    void placeRootMove(Move move, int score, int index);
    void extendAndPublish(PrincipalVariation& line);

    // Move ordering (move_ordering.cpp).
    void scoreCaptures(MoveList& list);
    void scoreQuietMoves(MoveList& list, int ply);
    static MoveEntry* pickNext(MoveList& list);
    bool isPseudoLegal(Move move);
    // isPseudoLegal, and also a move the generator could give here: a real
    // piece code, the step's shape, the promotion fields. For moves read from
    // a table other threads write.
    bool isPlayableTableMove(Move move);
    void updateHistory(Move move, int bonus, int ply);
    void updateKillers(Move move, int ply);
    int staticExchange(Move move);

    // Writes the statistics block of the finished search to the log, the
    // helpers' counters added.
    void logStatistics();
    // The nodes of this search and of its helpers so far.
    // Any thread may ask while the search runs.
    // The endgame-table hits of this search and of its helpers so far.
    // A root score as the search reports it: with the root in the endgame
    // tables, the tables' verdict (TABLEBASE_WIN, 0, -TABLEBASE_WIN) unless
    // the search proved a mate itself (or, in a draw, reached a mate or
    // table score of its own); otherwise the score itself. The search keeps
    // its own scores for its decisions.
    int reportedScore(int score) const {
        switch (tablebaseRootResult) {
        case WDL_WIN:
            return score > MATE_BOUND ? score : TABLEBASE_WIN;
        case WDL_LOSS:
            return score < -MATE_BOUND ? score : -TABLEBASE_WIN;
        case WDL_DRAW:
            return score > WIN_BOUND || score < -WIN_BOUND ? score : 0;
        default:
            return score;
        }
    }
    // line itself when its reported score is its score, else line copied
    // into spare with the reported score.
    const PrincipalVariation& reportedLine(const PrincipalVariation& line,
                                           PrincipalVariation& spare) const;
    std::uint64_t totalTablebaseHits() const {
        const std::uint64_t own = stats.tablebaseHits.load();
        return helped.load(std::memory_order_relaxed) ? own + team->tablebaseHits() : own;
    }
    NodeCount totalNodes() const {
        const NodeCount own = stats.nodes.load();
        return helped.load(std::memory_order_relaxed) ? own + team->nodes() : own;
    }

    // --- the board and what the evaluation keeps ---
    Game record; // the board's record: the game's moves, then the search path
    Position pos;
    EvalState eval;
    TranspositionTable& table;
    // The worker's own table for shallow entries while it shares the table
    // (allocated at the first such search), and the depth below which a node
    // uses it: INT_MIN while it does not.
    TranspositionTable ownTable{0};
    int ownTableDepth = INT_MIN;

    // --- working memory ---
    PlyFrame frames[FRAME_COUNT];
    int globalHistory[PIECE_CODES][64];
    int repetitionLimit = 0;
    bool noPruning = false;
    bool extendPrincipalVariation = false;
    int rootAlpha = 0;
    int rootBeta = 0;
    // Read by the protocol thread while a search runs (status lines).
    SharedCounter rootMoveIndex;
    // Set by another thread to end the search.
    std::atomic<bool> stopRequested{false};
    int pollCounter = 0;

    // --- limits, set before a search ---
    int maxDepth = 60;
    // The node count at which the search stops, the number of best lines
    // per iteration, and the root moves to search (none: all).
    NodeCount nodeLimit = NO_NODE_LIMIT;
    // The node count at which the running search next stops to look at its
    // limit: nodeLimit itself when it searches alone; with helpers a near
    // checkpoint, at which the total of all threads is counted.
    NodeCount nodeBudget = NO_NODE_LIMIT;
    int multiPv = 1;
    // Limited strength (inactive: full strength): after the first depth the
    // search stops at level.nodes, and the move is drawn with random from
    // the lines of the last completed depth. A limited search runs alone.
    StrengthLevel level;
    SeededRandom* random = nullptr;
    PrincipalVariation candidates[MAX_CHOICE_LINES];
    int candidateCount = 0;
    int candidateDepth = 0;
    Move searchMoves[MOVE_LIST_CAPACITY];
    int searchMoveCount = 0;
    // The node count each search starts from: 0. Tests start it just below
    // 2^31 or 2^32, so that a search of a second carries its counts past the
    // widths an analysis of hours reaches.
    NodeCount nodeCountStart = 0;
    bool rootListRestricted = false; // this search leaves legal root moves out
    // Endgame tables, as the options stood when the search started: probe
    // nodes with at most tablebasePieces pieces (0: none) and at least
    // tablebaseDepth to go; the root moves that keep the tables' best
    // result (none: the root is not in the tables).
    int tablebasePieces = 0;
    int tablebaseDepth = PLY;
    bool tablebase50MoveRule = true;
    Move tablebaseMoves[MOVE_LIST_CAPACITY];
    int tablebaseMoveCount = 0;
    // What the kept root moves keep (WDL_WIN, WDL_DRAW, WDL_LOSS), for the
    // reports; WDL_FAILED when the root is not in the tables.
    int tablebaseRootResult = WDL_FAILED;
    TimeControl* activeTimeControl = &untimed;
    // Where the search reports; none when null.
    SearchListener* listener = nullptr;
    // The tick the running search started at, and its running time in
    // milliseconds at which the next progress report is due.
    std::uint32_t searchStartTick = 0;
    std::uint32_t nextProgressMs = PROGRESS_INTERVAL_MS;

    // The worker's own clock that never runs out, its clock until given
    // another.
    InfiniteTimeControl untimed;

    // --- several threads ---
    // A main worker's helpers (none: searches alone), or the team a helper
    // belongs to; helperIndex 0 is a main worker, 1.. a helper. tableShared:
    // other threads write the table while this worker searches. helped:
    // this search runs with helpers.
    SearchTeam* team = nullptr;
    // The positions the threads of a search with helpers are searching.
    BusyPositions* busy = nullptr;
    int helperIndex = 0;
    bool tableShared = false;
    std::atomic<bool> helped{false};

    // --- counters and reports ---
    SearchStats stats = {};
    SearchInfoObserver infoObserver;
    // MultiPV: the lines of the last completed depth, best first.
    PrincipalVariation multiPvLines[MAX_MULTI_PV];

    // Per ply, in a search with helpers: the moves put off to the end of the
    // node because another thread was searching the position they lead to,
    // and the position this thread marked busy while it searches it.
    struct DeferredMoves {
        Move moves[MAX_DEFERRED_MOVES];
        int count;
        int next;
        HashKey marked; // the position this ply's thread marked busy
    };
    DeferredMoves deferred[FRAME_COUNT];
};

class Brain {
  public:
    // The worker searches with the shared table; the front-end's first
    // clock is firstClock. The turns play on the game's board and record,
    // under the lock that guards them, and take their book moves from book.
    Brain(TranspositionTable& sharedTable, TimeControl& firstClock, Game& game, Position& gameBoard,
          Mutex& gameLock, OpeningBook& book);
    ~Brain();
    Brain(const Brain&) = delete;
    Brain& operator=(const Brain&) = delete;

    // The worker that searches the engine's turns. Its evaluation state is
    // the engine's: set-ups and the conversations evaluate the game's board
    // with it while no turn runs. Read by the protocol thread during a turn
    // only through its shared counters.
    SearchWorker& worker() { return *worker_; }
    // Replaces the worker with a fresh one: the search state of a freshly
    // started engine. For the developer tools and tests, which run many
    // searches in one process. Only while no turn runs.
    void resetWorker();
    // The number of search threads, the Brain's own included (1 ..
    // MAX_SEARCH_THREADS). Only while no turn runs.
    void setThreadCount(int count);
    int threadCount() const { return team_.size() + 1; }
    // Empties what the threads keep beside the shared table: the helpers'
    // pawn tables and every thread's own table. Only while no turn runs.
    void clearThreadTables() {
        team_.clearTables();
        worker_->ownTable.clear();
    }

    // --- thread control (protocol thread) ---

    // Starts a turn on the search thread; returns at once.
    void think();
    // Starts an analysis turn: the position is searched under the active
    // time control and reported, and nothing else happens: no draw claim,
    // no book, no resignation, no move played or announced, whether the
    // search is stopped or ends by itself. Returns at once.
    void analyse();
    // Stops a running turn and waits until it has ended, its move announced
    // included. Returns at once when no turn runs.
    void stop();
    // Stops a running turn and drops it: the turn plays nothing, announces
    // nothing (no move, no game result) and leaves the game as it was. For
    // the GUI taking the turn away. A turn that had already decided its
    // move before the request still plays and announces it. Returns once the
    // turn has ended, like stop().
    void cancel();
    bool isThinking() const { return state.load() == THINKING; }
    // The running turn ends without a word (an analysis, or a turn the
    // protocol thread has cancelled).
    bool turnDropped() const { return analysisTurn.load() || cancelRequested.load(); }
    // Called once by the engine's start-up: logs the feature list and lets
    // the search thread run.
    void start();
    // Ends the search thread (stopping a running turn first). Used at exit.
    void shutdown();

    // The think job: one turn of the engine (engine/brain_thread.cpp).
    void thinkJob();

    // --- what the front-end asks of the next turn ---
    // Set before think(); the turn hands them to the worker. The root moves
    // to search (none: all) are written only while no turn runs.
    std::atomic<int> maxDepth{60};
    std::atomic<NodeCount> nodeLimit{NO_NODE_LIMIT};
    std::atomic<int> multiPv{1};
    Move searchMoves[MOVE_LIST_CAPACITY];
    int searchMoveCount = 0;
    std::atomic<TimeControl*> activeTimeControl;
    // Where the search and the turn report; set by the front-end.
    std::atomic<SearchListener*> listener{nullptr};
    // The playing strength of the turns (analysis turns search at full
    // strength): MAX_ELO is full strength. The seed of the level's choices
    // (0: from the clock), taken at the next turn after reseed().
    std::atomic<int> elo{MAX_ELO};
    std::atomic<std::int64_t> seed{0};
    // A new game or a new seed: the generator is seeded afresh before the
    // next turn, so that the same seed plays the same game.
    void reseed() { reseedRequested.store(true); }

    std::atomic<int> state{IDLE};
    AutoResetEvent idleEvent;
    AutoResetEvent wakeEvent;

  private:
    void threadProcedure();
    void startTurn(bool analysis);
    // The worker's board, record and limits for the turn about to run.
    void prepareWorker(SearchListener* reporter, TimeControl* clock);
    // The game's board takes what the turn left on the worker's copy.
    void adoptSearchedRoot();
    // Limited strength: before a searched move is played, waits until a
    // share of the time the clock allots has passed (see RHYTHM_PERCENT),
    // or until the turn is stopped.
    void restBeforeMove(TimeControl& clock);
    void releasePosition();
    void endTurn();
    // Search thread: the turn with this number is over, announcement included.
    void finishTurn(unsigned turn);
    // A requested turn has not finished yet (it may not even have begun).
    bool turnOwed() const;

    TranspositionTable& table_;
    Game& game_;
    Position& position_;
    Mutex& positionLock_;
    OpeningBook& book_;
    SearchTeam team_;
    std::unique_ptr<SearchWorker> worker_;
    std::atomic<bool> leaving{false};
    // Written by the protocol thread before a turn starts (analysisTurn) or
    // while it runs (cancelRequested); read by the search thread.
    std::atomic<bool> analysisTurn{false};
    std::atomic<bool> cancelRequested{false};
    // Turn numbers of the hand-over (engine/brain_thread.cpp): the newest
    // turn requested (protocol thread) and the newest finished (search thread).
    std::atomic<unsigned> requestedTurn{0};
    std::atomic<unsigned> finishedTurn{0};
    Mutex announceLock; // held by the search thread while it announces a move
    // Search thread: the generator of a level's choices.
    SeededRandom random_;
    std::atomic<bool> reseedRequested{true};
    std::uint64_t seedCount_ = 0; // search thread: clock seeds drawn so far
    AutoResetEvent restEvent;     // signalled by stop() to end a rest early
    Thread thread;
};

} // namespace vardel
