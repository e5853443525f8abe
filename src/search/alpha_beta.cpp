// The full-width search below the root: negamax with principal-variation
// re-search, the transposition table, extensions, razoring and null move.
#include "board/bitboard.h"
#include "board/game.h"
#include "board/position.h"
#include "eval/evaluation.h"
#include "eval/pawn_structure.h"
#include "search/brain.h"
#include "search/tablebase.h"
#include "search/transposition_table.h"

#include <algorithm>

namespace vardel {

namespace {

constexpr int POLL_MASK = 4095;            // the clock is asked every 4096 calls
constexpr int SHARED_POLL_MASK = 255;      // and every 256 with several threads
constexpr NodeCount NODE_CHECKPOINT = 256; // a helped search counts all threads this often
constexpr int FIFTY_MOVE_PLIES = 100;

constexpr int CHECK_EXTENSION = 100;
constexpr int RECAPTURE_EXTENSION = 50;
constexpr int RECAPTURE_MIN_DEPTH = 200;
constexpr int RECAPTURE_VALUE_SPREAD = 50;
constexpr int PASSED_PAWN_EXTENSION = 40;
constexpr int FREE_PASSED_PAWN_EXTENSION = 60;
constexpr int PASSED_PAWN_MAX_DEPTH = 400;
constexpr int MATE_THREAT_EXTENSION = 50;

constexpr int RAZOR_MARGIN = 400;
constexpr int NULL_MOVE_REDUCTION = 300;
constexpr int NULL_MOVE_MARGIN = 100;
constexpr int NULL_WINDOW_OFFSET = 30;

constexpr int HISTORY_CUTOFF_BONUS = 500;
constexpr int HISTORY_EXACT_BONUS = 300;

// Pawn moves onto the first two or the last two ranks.
constexpr Square SECOND_RANK_END = 15;
constexpr Square SEVENTH_RANK_START = 48;

// A full-width node this deep hands over to the quiescence search, so that
// the frames are never overrun; ordinary searches never get near it.
constexpr int LAST_FULL_WIDTH_PLY = MAX_PLY - 2;

int boundFor(int value, int alpha, int beta) {
    if (value <= alpha) return BOUND_UPPER;
    if (value >= beta) return BOUND_LOWER;
    return BOUND_EXACT;
}

} // namespace

bool SearchWorker::nodesLeft() {
    // Alone, the budget was the limit itself.
    if (helperIndex == 0 && !helped.load(std::memory_order_relaxed)) return false;
    const NodeCount total = team->allNodes();
    if (total >= nodeLimit) return false;
    nodeBudget = stats.nodes + std::min(NODE_CHECKPOINT, nodeLimit - total);
    return true;
}

// Outline:
//  1. set up the frame          8. horizon: quiescence search
//  2. poll the clock            9. null move
//  3. draw by rule             10. staged move loop with PVS
//  4. table probe              11. no legal move: mate or stalemate
//  5. PV node test             12. store
//  6. extensions               13. history and killers
//  7. razoring                 14. return alpha
//
// Shared: other threads search on the same table (tableShared). A search
// alone runs the other instance, which has none of the checks and none of
// the bookkeeping of several threads.
template <bool Shared> int SearchWorker::alphaBetaNode(int depth, int alpha, int beta, int ply) {
    PlyFrame& frame = frames[ply];
    PlyFrame& parent = frames[ply - 1];
    PlyFrame& child = frames[ply + 1];

    // 1.
    frame.pv.length = 0;
    frame.noStore = false;
    frame.extensionSum = parent.extensionSum;

    // 2. The clock and the stop flag are asked every 4096 calls. A node
    // budget is checked on every call, so that it is overshot by at most the
    // quiescence search below one node (with several threads, each counts
    // all threads' nodes every 256 nodes of its own, so that together they
    // overshoot by a few hundred nodes a thread). With several threads the
    // stop flag is read on every call, the clock and the team's end (a
    // helper completed the last iteration) every 256 calls: with
    // more threads than cores each thread gets a share of a core only, and
    // still the main search ends and its helpers follow without delay. A
    // search that reports (the main worker) looks every 4096 calls whether
    // a progress report is due.
    if (stats.nodes >= nodeBudget && !nodesLeft()) return ABORT_SCORE;
    if constexpr (Shared) {
        if (stopRequested.load(std::memory_order_relaxed)) return ABORT_SCORE;
    }
    pollCounter += 1;
    if ((pollCounter & (Shared ? SHARED_POLL_MASK : POLL_MASK)) == 0) {
        // Where threads take turns on one processor, the conversation's
        // thread gets its turn here (to read "stop", to answer "isready").
        letOtherThreadsRun();
        if (activeTimeControl->timeUp() || stopRequested.load(std::memory_order_relaxed))
            return ABORT_SCORE;
        if constexpr (Shared) {
            if (team != nullptr && team->finished()) return ABORT_SCORE;
        }
        if ((pollCounter & POLL_MASK) == 0 && listener != nullptr) reportProgressWhenDue();
    }

    // 3.
    if (pos.halfmoveClock >= FIFTY_MOVE_PLIES || record.repetitionCount(pos) >= repetitionLimit) {
        frame.noStore = true;
        return 0;
    }

    if (ply >= LAST_FULL_WIDTH_PLY) {
        stats.maxPly = std::max(stats.maxPly, ply);
        return quiesce(std::min(depth, 0), alpha, beta, ply);
    }

    // 4. With helpers a shallow node keeps its entry in the worker's own
    // table.
    const bool own = Shared && depth < ownTableDepth;
    TranspositionTable& nodeTable = own ? ownTable : table;
    const auto storeEntry = [&](int bound, int d, int value, const Move* move) {
        if (own)
            nodeTable.store<false>(pos.hashKey, bound, d, value, move, stats.table);
        else
            nodeTable.store<Shared>(pos.hashKey, bound, d, value, move, stats.table);
    };
    Move hashMove;
    HashEntry stored;
    if (nodeTable.probe(pos.hashKey, stored, stats.table)) {
        if (!noPruning &&
            (stored.depth >= depth || stored.value >= WIN_BOUND || stored.value <= -WIN_BOUND)) {
            const int v = valueFromTable(stored.value, ply);
            switch (stored.bound & 7) {
            case BOUND_EXACT:
                stats.maxPly = std::max(stats.maxPly, ply);
                return v;
            case BOUND_LOWER:
                if (v >= beta) {
                    stats.maxPly = std::max(stats.maxPly, ply);
                    return v;
                }
                if (v > alpha) alpha = v;
                break;
            case BOUND_UPPER:
                if (v <= alpha) {
                    stats.maxPly = std::max(stats.maxPly, ply);
                    return v;
                }
                if (v < beta) beta = v;
                break;
            default:
                break;
            }
        }
        hashMove.word = stored.move;
        // A table shared with other threads can hand out a move stored for
        // another position: play it only when it fits this board.
        if (Shared && !hashMove.isNone() && !isPlayableTableMove(hashMove)) hashMove = Move{};
    }

    // 4b. Endgame tables, right after a capture or a pawn move (the tables
    // know nothing of the 50-move counter, which is then 0). A win or loss
    // ends the node when it lies outside the window; inside it bounds the
    // node's value, since a real mate may still be found below.
    if (pos.halfmoveClock == 0 && tablebasePieces > 0 && depth >= tablebaseDepth &&
        popCount(pos.occupied) <= tablebasePieces) {
        const int wdl = tablebases().probeWdl(pos);
        if (wdl != WDL_FAILED) {
            stats.tablebaseHits += 1;
            int v = 0;
            int bound = BOUND_EXACT;
            if (wdl == WDL_WIN || (wdl == WDL_CURSED_WIN && !tablebase50MoveRule)) {
                v = TABLEBASE_WIN - ply;
                bound = BOUND_LOWER;
            } else if (wdl == WDL_LOSS || (wdl == WDL_BLESSED_LOSS && !tablebase50MoveRule)) {
                v = -TABLEBASE_WIN + ply;
                bound = BOUND_UPPER;
            }
            if (bound == BOUND_EXACT || (bound == BOUND_LOWER ? v >= beta : v <= alpha)) {
                stats.maxPly = std::max(stats.maxPly, ply);
                storeEntry(bound, TABLEBASE_DEPTH, valueToTable(v, ply), nullptr);
                return v;
            }
            if (bound == BOUND_LOWER && v > alpha) alpha = v;
            if (bound == BOUND_UPPER && v < beta) beta = v;
        }
    }

    // 5. The window as narrowed by the probe decides.
    const bool pvNode = (ply & 1) == 0 ? alpha == rootAlpha && beta == rootBeta
                                       : alpha == -rootBeta && beta == -rootAlpha;

    // 6.
    int e = 0;
    const bool inCheck = pos.inCheck();
    if (inCheck) {
        e += CHECK_EXTENSION;
        frame.extensionSum += CHECK_EXTENSION;
        stats.extensions += 1;
    }
    const Move lastMove = record.size() > 0 ? record.moveAt(0) : Move{};
    if (record.size() > 1 && depth >= RECAPTURE_MIN_DEPTH && lastMove.captureFlag()) {
        const Move before = record.moveAt(1);
        if (before.captureFlag() && before.to() == lastMove.to()) {
            const int spread =
                PIECE_VALUE[lastMove.capturedPiece()] - PIECE_VALUE[before.capturedPiece()];
            if (spread < RECAPTURE_VALUE_SPREAD && spread > -RECAPTURE_VALUE_SPREAD) {
                e += RECAPTURE_EXTENSION;
                frame.extensionSum += RECAPTURE_EXTENSION;
                stats.extensions += 1;
            }
        }
    }
    if (pos.gamePhase >= EARLY_ENDGAME && !lastMove.isNone() &&
        pieceType(lastMove.movingPiece()) == PAWN && depth <= PASSED_PAWN_MAX_DEPTH &&
        (lastMove.to() >= SEVENTH_RANK_START || lastMove.to() <= SECOND_RANK_END)) {
        bool found;
        PawnEntry& pawns = probePawnTable(pos, eval.pawnTable, found);
        if (!found) pawnStructure(pos, eval.pawnTable);
        const int colour = pieceColour(lastMove.movingPiece());
        if (pawns.passedFiles[colour] & (1u << (fileIndexOf(lastMove.to()) + 1))) {
            e += PASSED_PAWN_EXTENSION;
            frame.extensionSum += PASSED_PAWN_EXTENSION;
            stats.extensions += 1;
            if (!(pos.attacksBy(pos.sideToMove) & squareBit[lastMove.to()])) {
                e += FREE_PASSED_PAWN_EXTENSION;
                frame.extensionSum += FREE_PASSED_PAWN_EXTENSION;
            }
        }
    }

    // 7.
    if (depth > 0 && !noPruning && depth <= PLY && !pvNode && frame.extensionSum == 0 && !inCheck) {
        const int s = evaluate(pos, eval, -MATE_SCORE, MATE_SCORE) + frame.evalBonus;
        if (s + RAZOR_MARGIN < alpha) {
            stats.razorings += 1;
            depth = 0;
        }
    }

    // 8. The horizon stores the quiescence value as it is.
    if (depth + e <= 0 && !inCheck) {
        stats.maxPly = std::max(stats.maxPly, ply);
        const int v = quiesce(depth, alpha, beta, ply);
        storeEntry(boundFor(v, alpha, beta), depth, v,
                   frame.pv.length > 0 ? &frame.pv.moves[0] : nullptr);
        return v;
    }

    // 9.
    const int us = pos.sideToMove;
    if (!noPruning && !parent.nullMoveMade && !inCheck &&
        pos.pieceCount[KNIGHT + us] + pos.pieceCount[BISHOP + us] + pos.pieceCount[ROOK + us] +
                pos.pieceCount[QUEEN + us] >
            1 &&
        materialBalance(pos) + frame.evalBonus > beta - NULL_MOVE_MARGIN) {
        frame.nullMoveMade = true;
        UndoRecord undo;
        pos.makeNullMove(undo);
        stats.nodes += 1;
        const int reduced = depth + e - NULL_MOVE_REDUCTION;
        const int nullBeta = beta - NULL_WINDOW_OFFSET;
        const int v = reduced > 0
                          ? -alphaBetaNode<Shared>(reduced, -nullBeta, -nullBeta + 1, ply + 1)
                          : -quiesce(reduced, -nullBeta, -nullBeta + 1, ply + 1);
        pos.unmakeNullMove(undo);
        // The flag stays set on an abort or a cut-off, until the next null
        // move of this ply or the next search.
        if (v == -ABORT_SCORE) return ABORT_SCORE;
        if (v >= nullBeta) {
            stats.maxPly = std::max(stats.maxPly, ply);
            storeEntry(BOUND_LOWER, depth, valueToTable(beta, ply), nullptr);
            return beta;
        }
        if (v < -WIN_BOUND && reduced > 0) {
            e += MATE_THREAT_EXTENSION;
            frame.extensionSum += MATE_THREAT_EXTENSION;
            stats.extensions += 1;
        }
        frame.nullMoveMade = false;
    }

    // 10. Stages: 0 hash move, 1 PV move (PV nodes), 2-3 captures, 4-5
    // killers, 7-8 quiet moves, 9 the moves put off because another thread
    // was searching them. Each source skips what an earlier one tried.
    const Move pvMove = frame.pvMove();
    const Move killer1 = frame.killer1;
    const Move killer2 = frame.killer2;
    MoveList& list = frame.moves;
    Move best;
    int bound = BOUND_UPPER;
    int tried = 0;
    int stage = 0;
    const int childDepth = depth + e - PLY;
    const TranspositionTable& childTable = Shared && childDepth < ownTableDepth ? ownTable : table;
    const bool deferring =
        Shared && busy != nullptr && childDepth >= DEFER_MIN_DEPTH && ply < DEFER_MAX_PLY;
    DeferredMoves& later = deferred[ply];
    if (deferring) {
        later.count = 0;
        later.next = 0;
    }
    for (;;) {
        Move move;
        switch (stage) {
        case 0:
            stage = pvNode ? 1 : 2;
            if (hashMove.isNone()) continue;
            move = hashMove;
            break;
        case 1:
            stage = 2;
            if (!isPseudoLegal(pvMove) || pvMove.sameMove(hashMove)) continue;
            move = pvMove;
            break;
        case 2:
            list.generateCaptures(pos);
            scoreCaptures(list);
            for (int i = 0; i < list.count; ++i)
                childTable.prefetchInBatch(pos.keyAfterGuess(list.entries[i].move));
            stage = 3;
            continue;
        case 3: {
            MoveEntry* entry = pickNext(list);
            if (!entry) {
                stage = 4;
                continue;
            }
            if (entry->move.sameMove(hashMove) || (pvNode && entry->move.sameMove(pvMove)))
                continue;
            move = entry->move;
            break;
        }
        case 4:
            stage = 5;
            if (!isPseudoLegal(killer1) || killer1.sameMove(hashMove) ||
                (pvNode && killer1.sameMove(pvMove)))
                continue;
            move = killer1;
            break;
        case 5:
            stage = 7;
            if (!isPseudoLegal(killer2) || killer2.sameMove(hashMove) ||
                (pvNode && killer2.sameMove(pvMove)))
                continue;
            move = killer2;
            break;
        case 7:
            list.generateQuiets(pos);
            scoreQuietMoves(list, ply);
            for (int i = 0; i < list.count; ++i)
                childTable.prefetchInBatch(pos.keyAfterGuess(list.entries[i].move));
            stage = 8;
            continue;
        case 8: {
            MoveEntry* entry = pickNext(list);
            if (!entry) {
                if (!deferring) break;
                stage = 9;
                continue;
            }
            if (entry->move.sameMove(hashMove) || (pvNode && entry->move.sameMove(pvMove)) ||
                entry->move.sameMove(killer1) || entry->move.sameMove(killer2))
                continue;
            move = entry->move;
            break;
        }
        default:
            if (later.next < later.count) move = later.moves[later.next++];
            break;
        }
        if (move.isNone()) break; // every move is tried

        // The child's slot is asked for before the move is made, so that the
        // load overlaps the make; a wrong guess is asked for again after it.
        const HashKey expectedKey = pos.keyAfterGuess(move);
        if (deferring && stage != 9 && tried > 0 && later.count < MAX_DEFERRED_MOVES &&
            busy->contains(expectedKey)) {
            later.moves[later.count++] = move;
            continue;
        }
        childTable.prefetch(expectedKey);
        UndoRecord undo;
        if (!pos.makeMove(move, undo)) continue;
        if (deferring) {
            later.marked = expectedKey;
            busy->enter(expectedKey);
        }
        if (pos.hashKey != expectedKey) childTable.prefetch(pos.hashKey);
        tried += 1;
        stats.nodes += 1;
        child.evalBonus = -frame.evalBonus;

        // The first move that may raise alpha gets the full window,
        // later ones a null window first.
        int v;
        if (bound == BOUND_UPPER) {
            v = -alphaBetaNode<Shared>(childDepth, -beta, -alpha, ply + 1);
        } else {
            v = -alphaBetaNode<Shared>(childDepth, -alpha - 1, -alpha, ply + 1);
            if (v > alpha && v < beta)
                v = -alphaBetaNode<Shared>(childDepth, -beta, -alpha, ply + 1);
        }

        // Back from the child; a stopped search returns at once.
        if (child.noStore) frame.noStore = true;
        pos.unmakeMove(move, undo);
        if (deferring) busy->leave(later.marked);
        if (v == -ABORT_SCORE) return ABORT_SCORE;

        // A better move raises alpha; one that reaches beta ends the node.
        if (v > alpha) {
            alpha = v;
            bound = BOUND_EXACT;
            best = move;
            frame.pv.update(v, move, child.pv);
            if (v >= beta) {
                stats.failHighs += 1;
                if (tried == 1) stats.failHighsFirst += 1;
                bound = BOUND_LOWER;
                break;
            }
        }
    }

    // 11.
    if (tried == 0) {
        alpha = inCheck ? ply - MATE_SCORE : 0;
        bound = BOUND_EXACT;
    }

    // 12.
    if (!frame.noStore)
        storeEntry(bound, depth, valueToTable(alpha, ply), best.isNone() ? nullptr : &best);

    // 13.
    if (!best.isNone() && !best.captureFlag()) {
        const int k = depth / PLY + 1;
        int bonus = k * tried;
        if (bound == BOUND_LOWER) bonus += k * HISTORY_CUTOFF_BONUS;
        if (bound == BOUND_EXACT) bonus += k * HISTORY_EXACT_BONUS;
        updateHistory(best, bonus, ply);
        updateKillers(best, ply);
    }

    // 14.
    return alpha;
}

int SearchWorker::alphaBeta(int depth, int alpha, int beta, int ply) {
    return tableShared ? alphaBetaNode<true>(depth, alpha, beta, ply)
                       : alphaBetaNode<false>(depth, alpha, beta, ply);
}

} // namespace vardel
