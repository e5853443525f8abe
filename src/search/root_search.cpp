// The top of the search: iterative deepening inside aspiration windows, the
// root move list with its ordering, and the root line lengthened from the
// table and published to the observers.
#include "board/game.h"
#include "board/position.h"
#include "eval/evaluation.h"
#include "eval/pawn_structure.h"
#include "platform/log_file.h"
#include "platform/tick_count.h"
#include "search/brain.h"
#include "search/tablebase.h"
#include "search/transposition_table.h"

#include <algorithm>
#include <cstring>

namespace vardel {

namespace {

constexpr int CAPTURE_ROOT_SCORE = 100'000'000;
constexpr int PROMOTION_ROOT_SCORE = 200'000'000;
constexpr int PV_ROOT_SCORE = 800'000'000;
constexpr int KILLER1_ROOT_SCORE = 500'000'000;
constexpr int KILLER2_ROOT_SCORE = 400'000'000;
constexpr int RECAPTURE_BONUS = 150;
constexpr int PROMOTION_SCORE_PER_CODE = 1000;
constexpr int GLOBAL_HISTORY_SHIFT = 10;
constexpr int HISTORY_CUTOFF_BONUS = 500;
constexpr int HISTORY_EXACT_BONUS = 300;
constexpr int CURRENT_MOVE_MIN_DEPTH = 400; // reports from the fifth iteration on
constexpr int EXTEND_REPETITION_LIMIT = 3;

constexpr double PLY_TIME_STOPPED = 0.8;
constexpr double PLY_TIME_FINISHED = 0.2;

// The middlegame bonus of the root move for ply 1's evaluations, from the
// opponent's view (negative favours the move).
int rootMoveBonus(const Position& pos, Move move) {
    if (pos.gamePhase != MIDDLEGAME) return 0;
    switch (pieceType(move.movingPiece())) {
    case KNIGHT:
    case BISHOP:
        return -5;
    case QUEEN:
    case KING:
        return 10;
    case ROOK:
        return 5;
    default: { // pawn
        int bonus = 0;
        const int file = fileIndexOf(move.to());
        if (file == 3 || file == 4) bonus -= 5; // e- and d-file
        const int step = move.to() - move.from();
        if (step == 16 || step == -16) bonus -= 2;
        return bonus;
    }
    }
}

// The aspiration window's half-width at iteration k, truncated.
int aspirationWidth(int k) {
    return static_cast<int>(
        std::max(ASPIRATION_START + ASPIRATION_MIN - k * ASPIRATION_SHRINK, ASPIRATION_MIN));
}

// Keeps the root line muted while a search of several lines runs: those are
// reported together once per completed depth.
class RootLineMute {
  public:
    RootLineMute(PrincipalVariation& line, bool on) : line_(line) { line_.muted = on; }
    ~RootLineMute() { line_.muted = false; }
    RootLineMute(const RootLineMute&) = delete;
    RootLineMute& operator=(const RootLineMute&) = delete;

  private:
    PrincipalVariation& line_;
};

} // namespace

// One search of the worker's board: resets, the single-move shortcut,
// iterative deepening, the remembered score and the statistics.
bool SearchWorker::searchBestMove(SearchResult& result) {
    logText("Brainthread now thinking.\r\n");
    searchStartTick = tickCount();
    nextProgressMs = PROGRESS_INTERVAL_MS;
    table.newSearch();
    stats.table = {};
    resetPawnStatistics(eval.pawnTable);
    helped.store(false);
    tableShared = false;
    nodeBudget = nodeLimit;
    tablebaseRootResult = WDL_FAILED;

    const int legalMoves = pos.countLegalMoves();
    if (legalMoves == 0) return false;
    if (legalMoves == 1) {
        MoveList list;
        list.generateAll(pos);
        for (int i = 0; i < list.count; ++i) {
            Move move = list.entries[i].move;
            UndoRecord undo;
            if (pos.makeMove(move, undo)) {
                pos.unmakeMove(move, undo);
                result.move = move;
                result.score = eval.lastScore[pos.sideToMove];
                result.searched = false;
                return true;
            }
        }
    }

    stats.tablebaseHits.store(0);
    readTablebaseOptions();
    rankTablebaseRoot();

    // A level's node budget is one thread's: its strength is the same
    // whatever the machine and the thread count.
    tableShared = team && team->size() > 0 && !level.active();
    helped.store(tableShared);
    busy = tableShared ? &team->busy() : nullptr;
    prepareOwnTable();
    if (tableShared) {
        // The first checkpoint comes at once: the helpers count from here on.
        if (nodeLimit != NO_NODE_LIMIT) nodeBudget = 0;
        team->start(*this);
    }
    bool stopped = iterate();
    if (tableShared) {
        team->stop();
        // A helper that completed the last iteration first ended the search
        // as the main search's own last iteration would have.
        if (team->finished()) stopped = false;
        adoptDeeperLine();
    }
    // A search stopped after its first second tells its totals; a shorter
    // one has told what it had in its line reports.
    if (stopped && ticksSince(searchStartTick, tickCount()) >= PROGRESS_INTERVAL_MS)
        reportProgress();
    stats.plyTimeFactor += stopped ? PLY_TIME_STOPPED : -PLY_TIME_FINISHED;
    if (level.active()) playChosenLine();

    const PrincipalVariation& line = frames[0].pv;
    const int s = line.score;
    eval.lastScore[pos.sideToMove] = s;
    eval.lastScore[pos.sideToMove ^ 1] = -s;
    logStatistics();

    // A stop before any root move got a value inside its window leaves the
    // line empty: the best-ordered root move is still a legal answer.
    result.move = line.length > 0 ? line.moves[0] : frames[0].moves.entries[0].move;
    result.score = s;
    result.searched = true;
    return true;
}

void SearchWorker::helpSearch() {
    // Under a node limit the first checkpoint comes at once.
    nodeBudget = nodeLimit == NO_NODE_LIMIT ? NO_NODE_LIMIT : 0;
    stats.table = {};
    resetPawnStatistics(eval.pawnTable);
    prepareOwnTable();
    // Stopped before it began: the main search is already over.
    if (stopRequested.load()) {
        forgetStatistics();
        return;
    }
    iterate();
}

// With helpers, once they have stopped: a helper that completed a deeper
// iteration than the main search has the better answer. Its line becomes
// the root line, reported as its depth's, and is played.
void SearchWorker::adoptDeeperLine() {
    PrincipalVariation& line = frames[0].pv;
    int depth = 0;
    int selectiveDepth = 0;
    if (!team->deeperLine(stats.completedDepth, line, depth, selectiveDepth)) return;
    // Reports name the depth of the iteration under way: the completed one
    // before it, then this one.
    stats.completedDepth = depth - 1;
    stats.maxPly = std::max(stats.maxPly, selectiveDepth);
    line.announce();
    stats.completedDepth = depth;
}

void SearchWorker::clearFrames() {
    // evalBonus is kept.
    for (PlyFrame& frame : frames) {
        frame.moves.count = 0;
        frame.nullMoveMade = false;
        frame.extensionSum = 0;
        std::memset(frame.plyHistory, 0, sizeof frame.plyHistory);
        frame.pv.length = 0;
        frame.pvMove() = Move{};
        frame.killer1 = Move{};
        frame.killer2 = Move{};
    }
    std::memset(globalHistory, 0, sizeof globalHistory);
}

void SearchWorker::forgetStatistics() {
    const double factor = stats.plyTimeFactor;
    stats = {};
    stats.plyTimeFactor = factor;
}

bool SearchWorker::iterate() {
    const int us = pos.sideToMove;
    // 1.
    repetitionLimit = eval.lastScore[us] <= 0 ? 3 : 2;
    // 2.
    stats.nodes = nodeCountStart;
    stats.quiescenceNodes = 0;
    stats.evaluations = 0;
    stats.razorings = 0;
    stats.extensions = 0;
    pollCounter = 0;
    stats.maxQuiescencePly = 0;
    stats.failHighs = 0;
    stats.failHighsFirst = 0;
    stats.aspirationHits = 0;
    stats.aspirationMisses = 0;
    // 3.
    updatePhase(pos, eval.pawnTable);
    // 4. Empty frames and histories.
    clearFrames();
    // 5.
    extendPrincipalVariation = true;
    noPruning = true;
    stats.maxPly = 0;
    stats.completedDepth = 0;
    // 6.
    MoveList& rootList = frames[0].moves;
    rootList.generateLegal(pos);
    restrictRootMoves();
    scoreRootMoves();
    sortRootMoves();

    // 7.
    PrincipalVariation& line = frames[0].pv;
    const int reportCount = std::min(std::clamp(multiPv, 1, MAX_MULTI_PV), rootList.count);
    const int lineCount =
        std::min(std::clamp(std::max(multiPv, level.lines), 1, MAX_MULTI_PV), rootList.count);
    const RootLineMute mute(line, lineCount > 1);
    candidateCount = 0;
    int previous = eval.lastScore[us];
    for (int k = 1; k <= maxDepth; ++k) {
        const int depth = k * PLY;
        if (previous != 0) noPruning = false;
        stats.maxPly = std::max(stats.maxPly, k);
        const int width = aspirationWidth(k);
        rootAlpha = previous - width;
        rootBeta = previous + width;
        int v = aspirationSearch(depth, 0);
        if (v == ABORT_SCORE) return true;

        extendAndPublish(line);
        sortRootMoves();

        const int s = line.score;
        const Move first = line.moves[0];
        placeRootMove(first, s, 0);
        const Move killer1 = frames[0].killer1;
        const Move killer2 = frames[0].killer2;
        int next = 1;
        if (!killer1.isNone() && !killer1.sameMove(first)) {
            placeRootMove(killer1, s, 1);
            next = 2;
        }
        if (!killer2.isNone() && !killer2.sameMove(killer1) && !killer2.sameMove(first))
            placeRootMove(killer2, s, next);

        if (lineCount > 1) {
            if (searchFurtherLines(k, depth, lineCount)) return true;
            v = line.score; // the best of the lines, which may not be the first found
        }

        stats.completedDepth = k;
        if (tableShared && team != nullptr)
            team->iterationCompleted(*this, k, line,
                                     k >= maxDepth || v >= WIN_BOUND || v <= -WIN_BOUND);
        activeTimeControl->iterationDone(k, line.moves[0], v);
        if (lineCount > 1) reportLines(k, reportCount);
        if (level.active()) keepCandidates(k, lineCount);

        for (int i = 0; i < MAX_PLY; ++i)
            frames[i].pvMove() = i < line.length ? line.moves[i] : Move{};

        if (v >= WIN_BOUND || v <= -WIN_BOUND) return false;
        previous = v;
        // A level's budget counts from the end of the first depth, so that
        // there is always a completed depth to choose from.
        if (level.active()) {
            if (stats.nodes >= level.nodes) return false;
            nodeBudget = std::min(nodeLimit, level.nodes);
        }
    }
    return false;
}

// searchRoot in the window rootAlpha..rootBeta; a value on or outside a
// bound moves that bound out (twice by a step, then fully) and searches again.
int SearchWorker::aspirationSearch(int depth, int first) {
    int v = searchRoot(depth, rootAlpha, rootBeta, first);
    if (v == ABORT_SCORE) return ABORT_SCORE;
    int retries = 0;
    while (v <= rootAlpha || v >= rootBeta) {
        if (v <= rootAlpha) {
            rootAlpha = retries < ASPIRATION_RETRIES
                            ? static_cast<int>(rootAlpha - ASPIRATION_WIDEN)
                            : -MATE_SCORE;
        } else {
            rootBeta = retries < ASPIRATION_RETRIES ? static_cast<int>(rootBeta + ASPIRATION_WIDEN)
                                                    : MATE_SCORE;
        }
        stats.aspirationMisses += 1;
        retries += 1;
        v = searchRoot(depth, rootAlpha, rootBeta, first);
        if (v == ABORT_SCORE) return ABORT_SCORE;
    }
    if (retries == 0) stats.aspirationHits += 1;
    return v;
}

// MultiPV, after the first line of iteration k (still the root line): line j
// is the best of the root moves that no better line starts with. The moves
// of the lines found so far stand at the front of the root list, so line j
// searches the list from index j on, in a window around line j's value of
// the previous iteration (the full window in the first). Afterwards the
// lines are ordered best first, the root list's front in the same order, and
// the root line is the best of them. Returns true when stopped; the root
// line is then this iteration's first line again.
bool SearchWorker::searchFurtherLines(int k, int depth, int lineCount) {
    PrincipalVariation& line = frames[0].pv;
    multiPvLines[0].copyMovesFrom(line);
    for (int j = 1; j < lineCount; ++j) {
        if (k > 1) {
            const int width = aspirationWidth(k);
            rootAlpha = multiPvLines[j].score - width;
            rootBeta = multiPvLines[j].score + width;
        } else {
            rootAlpha = -MATE_SCORE;
            rootBeta = MATE_SCORE;
        }
        const int v = aspirationSearch(depth, j);
        if (v == ABORT_SCORE) {
            line.copyMovesFrom(multiPvLines[0]);
            return true;
        }
        extendAndPublish(line); // muted: lengthens the line only
        multiPvLines[j].copyMovesFrom(line);
        sortRootMoves(j);
        placeRootMove(line.moves[0], v, j);
    }
    // A later line can come out above an earlier one (the table has learnt
    // in between): a stable insertion sort by value puts the best first.
    for (int j = 1; j < lineCount; ++j) {
        for (int i = j; i > 0 && multiPvLines[i].score > multiPvLines[i - 1].score; --i) {
            PrincipalVariation& lower = multiPvLines[i];
            PrincipalVariation& upper = multiPvLines[i - 1];
            std::swap(lower.moves, upper.moves);
            std::swap(lower.length, upper.length);
            std::swap(lower.score, upper.score);
        }
    }
    for (int j = 0; j < lineCount; ++j)
        placeRootMove(multiPvLines[j].moves[0], multiPvLines[j].score, j);
    line.copyMovesFrom(multiPvLines[0]);
    return false;
}

namespace {

bool listed(const Move* moves, int count, Move move) {
    for (int m = 0; m < count; ++m)
        if (moves[m].sameMove(move)) return true;
    return false;
}

} // namespace

// Keeps the root moves named by the front-end, in generation order; when
// none of them is legal here, every move stays. Of those, the moves that
// keep the endgame tables' best result stay, unless that leaves none.
void SearchWorker::restrictRootMoves() {
    rootListRestricted = false;
    MoveList& list = frames[0].moves;
    const int legal = list.count;
    for (int pass = 0; pass < 2; ++pass) {
        const Move* const moves = pass == 0 ? searchMoves : tablebaseMoves;
        const int count = pass == 0 ? searchMoveCount : tablebaseMoveCount;
        if (count == 0) continue;
        int kept = 0;
        for (int i = 0; i < list.count; ++i)
            if (listed(moves, count, list.entries[i].move)) list.entries[kept++] = list.entries[i];
        if (kept > 0) list.count = kept;
    }
    rootListRestricted = list.count < legal;
}

void SearchWorker::prepareOwnTable() {
    ownTableDepth = INT_MIN;
    if (!tableShared) return;
    if (!ownTable.hasStorage()) ownTable.resize(OWN_TABLE_ENTRIES);
    if (!ownTable.hasStorage()) return;
    ownTable.newSearch();
    ownTableDepth = OWN_TABLE_DEPTH;
}

void SearchWorker::readTablebaseOptions() {
    const Tablebases& tables = tablebases();
    tablebasePieces = tables.cardinality();
    tablebaseDepth = tables.probeDepth.load(std::memory_order_relaxed) * PLY;
    tablebase50MoveRule = tables.use50MoveRule.load(std::memory_order_relaxed);
    tablebaseMoveCount = 0;
}

void SearchWorker::rankTablebaseRoot() {
    tablebaseMoveCount = 0;
    if (tablebasePieces == 0 || popCount(pos.occupied) > tablebasePieces) return;
    MoveList legal;
    legal.generateLegal(pos);
    for (int i = 0; i < legal.count; ++i)
        tablebaseMoves[i] = legal.entries[i].move;
    tablebaseMoveCount =
        tablebases().rankRootMoves(pos, record, tablebaseMoves, legal.count, &tablebaseRootResult);
    if (tablebaseMoveCount == 0) tablebaseRootResult = WDL_FAILED;
    if (tablebaseMoveCount > 0) stats.tablebaseHits += static_cast<std::uint64_t>(legal.count);
}

void SearchWorker::scoreRootMoves() {
    PlyFrame& root = frames[0];
    MoveList& list = root.moves;
    const Square lastTo = record.size() > 0 ? record.moveAt(0).to() : NO_SQUARE;
    for (int i = 0; i < list.count; ++i) {
        MoveEntry& entry = list.entries[i];
        Move& move = entry.move;
        int score;
        if (move.captureFlag()) {
            score = CAPTURE_ROOT_SCORE + staticExchange(move);
            if (move.to() == lastTo) score += RECAPTURE_BONUS;
        } else {
            UndoRecord undo;
            pos.makeMove(move, undo);
            score = -quiesce(0, -MATE_SCORE, MATE_SCORE, 1);
            pos.unmakeMove(move, undo);
            score += root.plyHistory[move.from()][move.to()] +
                     (globalHistory[move.movingPiece()][move.to()] >> GLOBAL_HISTORY_SHIFT);
        }
        if (move.isPromotion())
            score += PROMOTION_ROOT_SCORE + move.resultingPiece() * PROMOTION_SCORE_PER_CODE;
        if (root.pv.length > 0 && root.pv.moves[0].sameMove(move)) score += PV_ROOT_SCORE;
        if (move.sameMove(root.killer1)) score += KILLER1_ROOT_SCORE;
        if (move.sameMove(root.killer2)) score += KILLER2_ROOT_SCORE;
        entry.score = score;
    }
}

// Selection sort by descending score; the first of equal scores goes first.
void SearchWorker::sortRootMoves(int first) {
    MoveList& list = frames[0].moves;
    for (int i = first; i < list.count; ++i) {
        int best = i;
        for (int j = i + 1; j < list.count; ++j)
            if (list.entries[j].score > list.entries[best].score) best = j;
        std::swap(list.entries[i], list.entries[best]);
    }
}

void SearchWorker::placeRootMove(Move move, int score, int index) {
    MoveList& list = frames[0].moves;
    int at = -1;
    for (int i = 0; i < list.count; ++i) {
        if (list.entries[i].move.sameMove(move)) {
            at = i;
            break;
        }
    }
    if (at < 0 || index >= list.count) return;
    const MoveEntry placed{list.entries[at].move, score};
    if (at > index) {
        for (int i = at; i > index; --i)
            list.entries[i] = list.entries[i - 1];
    } else {
        for (int i = at; i < index; ++i)
            list.entries[i] = list.entries[i + 1];
    }
    list.entries[index] = placed;
}

int SearchWorker::searchRoot(int depth, int alpha, int beta, int first) {
    PlyFrame& root = frames[0];
    PlyFrame& child = frames[1];
    MoveList& list = root.moves;
    // 1-2.
    root.noStore = false;
    root.nullMoveMade = false;
    if (list.count == 0) return pos.inCheck() ? -MATE_SCORE : 0;
    // 3.
    int bound = BOUND_UPPER;
    Move best;
    Move previousBest;
    root.evalBonus = 0;
    SearchListener* const reporter = listener;
    // 4. With helpers, a root move whose position another thread is
    // searching is put off to the end.
    const bool deferring = busy != nullptr && depth - PLY >= DEFER_MIN_DEPTH;
    int deferredIndices[MOVE_LIST_CAPACITY];
    int deferredCount = 0;
    int deferredNext = 0;
    for (int next = first;;) {
        int i;
        bool putOff = false;
        if (next < list.count) {
            i = next++;
        } else if (deferredNext < deferredCount) {
            i = deferredIndices[deferredNext++];
            putOff = true;
        } else {
            break;
        }
        Move move = list.entries[i].move;
        HashKey childKey = 0;
        if (deferring) {
            childKey = pos.keyAfterGuess(move);
            if (!putOff && i > first && busy->contains(childKey)) {
                deferredIndices[deferredCount++] = i;
                continue;
            }
        }
        rootMoveIndex = i;
        child.evalBonus = rootMoveBonus(pos, move);
        UndoRecord undo;
        if (!pos.makeMove(move, undo)) continue;
        if (deferring) busy->enter(childKey);
        stats.nodes += 1;
        if (depth > CURRENT_MOVE_MIN_DEPTH && reporter) reporter->currentMove(move, i + 1);
        const int childDepth = depth - PLY;
        int v;
        if (bound == BOUND_UPPER) {
            v = -alphaBeta(childDepth, -beta, -alpha, 1);
        } else {
            v = -alphaBeta(childDepth, -alpha - 1, -alpha, 1);
            if (v > alpha && v < beta) v = -alphaBeta(childDepth, -beta, -alpha, 1);
        }
        if (deferring) busy->leave(childKey);
        if (child.noStore) root.noStore = true;
        pos.unmakeMove(move, undo);
        if (v == -ABORT_SCORE) return ABORT_SCORE;
        list.entries[i].score = v;
        if (v > alpha) {
            alpha = v;
            bound = BOUND_EXACT;
            best = move;
            if (v >= beta) {
                stats.failHighs += 1;
                if (i == first) stats.failHighsFirst += 1;
                bound = BOUND_LOWER;
                break;
            }
            const bool muted = root.pv.muted;
            root.pv.muted = true;
            root.pv.update(v, move, child.pv);
            root.pv.muted = muted;
            extendAndPublish(root.pv);
            if (!previousBest.isNone()) updateKillers(previousBest, 0);
            previousBest = move;
        }
    }
    // 5. A search with root moves left out says nothing about the pos.
    if (!root.noStore && first == 0 && !rootListRestricted) {
        const Move* stored = best.isNone() ? nullptr : &best;
        const int value = valueToTable(alpha, 0);
        if (tableShared)
            table.store<true>(pos.hashKey, bound, depth, value, stored, stats.table);
        else
            table.store(pos.hashKey, bound, depth, value, stored, stats.table);
    }
    // 6.
    if (!best.isNone() && !best.captureFlag()) {
        const int k = depth / PLY + 1;
        int bonus = k * list.count;
        if (bound == BOUND_LOWER) bonus += k * HISTORY_CUTOFF_BONUS;
        if (bound == BOUND_EXACT) bonus += k * HISTORY_EXACT_BONUS;
        updateHistory(best, bonus, 0);
    }
    return alpha;
}

// Lengthens the line by the table's best moves beyond the searched line
// (while pruning is on), then tells the line's observers.
void SearchWorker::extendAndPublish(PrincipalVariation& line) {
    if (extendPrincipalVariation && !noPruning) {
        UndoRecord undos[MAX_PLY];
        Move made[MAX_PLY];
        int madeCount = 0;
        for (int i = 0; i < MAX_PLY; ++i) {
            if (record.repetitionCount(pos) >= EXTEND_REPETITION_LIMIT) break;
            if (i >= line.length) {
                // Beyond the searched line the entries are shallow: with
                // helpers they may be in this worker's own table.
                HashEntry entry;
                const bool found =
                    table.probe(pos.hashKey, entry, stats.table) ||
                    (ownTableDepth != INT_MIN && ownTable.probe(pos.hashKey, entry, stats.table));
                if (!found || entry.move == 0) break;
                const Move stored{entry.move};
                if (tableShared && !isPlayableTableMove(stored)) break;
                line.moves[line.length] = stored;
                line.length += 1;
            }
            made[madeCount] = line.moves[i];
            if (!pos.makeMove(made[madeCount], undos[madeCount])) break;
            madeCount += 1;
        }
        while (madeCount > 0) {
            madeCount -= 1;
            pos.unmakeMove(made[madeCount], undos[madeCount]);
        }
    }
    if (!line.muted) line.announce();
}

} // namespace vardel
