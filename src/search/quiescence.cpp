// The quiescence search: stand pat, then captures and promotions only, with
// delta pruning and only recaptures deep in the sequence. No table, no
// repetition test and no clock.
#include "board/game.h"
#include "board/position.h"
#include "eval/evaluation.h"
#include "search/brain.h"

#include <algorithm>

namespace vardel {

namespace {

constexpr int DELTA_MARGIN = 190;
// Beyond about six plies of captures only recaptures are searched.
constexpr int RECAPTURES_ONLY_BELOW = -600;

} // namespace

// Called at the ply of the alphaBeta node that hands over, so both use the
// same frame. depth is 0 or less and falls by a ply per capture.
int SearchWorker::quiesce(int depth, int alpha, int beta, int ply) {
    PlyFrame& frame = frames[ply];
    // 1. Set up.
    frame.pv.length = 0;
    frame.noStore = false;
    stats.maxQuiescencePly = std::max(stats.maxQuiescencePly, ply);

    // 2-4. Stand pat; the last frame returns its static value.
    const int standPat = evaluate(pos, eval, alpha, beta) + frame.evalBonus;
    stats.evaluations += 1;
    if (standPat >= beta) return beta;
    if (standPat > alpha) alpha = standPat;
    if (ply >= MAX_PLY) return standPat;

    // 5. The principal-variation capture is tried first while the window is
    // still the root's.
    const bool evenPly = (ply & 1) == 0;
    const bool onRootWindow =
        evenPly ? alpha == rootAlpha && beta == rootBeta : alpha == -rootBeta && beta == -rootAlpha;
    const Move pvMove = frame.pvMove();
    const bool followPv = onRootWindow && pvMove.captureFlag();

    // 6. Stages: the PV capture, then the generated captures by score.
    MoveList& list = frame.moves;
    int stage = followPv ? 1 : 2;
    const Square lastTo = record.size() > 0 ? record.moveAt(0).to() : NO_SQUARE;
    PlyFrame& child = frames[ply + 1];
    for (;;) {
        Move move;
        if (stage == 1) {
            stage = 2;
            if (!isPseudoLegal(pvMove)) continue;
            move = pvMove;
        } else {
            if (stage == 2) {
                list.generateCaptures(pos);
                scoreCaptures(list);
                stage = 3;
            }
            MoveEntry* entry = pickNext(list);
            if (!entry) return alpha;
            if (followPv && entry->move.sameMove(pvMove)) continue;
            move = entry->move;
        }

        // Delta pruning: this capture, and every later one, cannot reach alpha.
        if (move.captureFlag() &&
            standPat + PIECE_VALUE[move.capturedPiece()] + DELTA_MARGIN < alpha)
            return alpha;
        // Deep in the sequence only recaptures on the last move's square.
        if (depth < RECAPTURES_ONLY_BELOW && move.to() != lastTo) continue;
        // Make the capture and search the answers to it.
        UndoRecord undo;
        if (!pos.makeMove(move, undo)) continue;
        stats.nodes += 1;
        stats.quiescenceNodes += 1;
        const int v = -quiesce(depth - PLY, -beta, -alpha, ply + 1);
        pos.unmakeMove(move, undo);
        if (v > alpha) {
            frame.pv.update(v, move, child.pv);
            if (v >= beta) return v;
            alpha = v;
        }
    }
}

} // namespace vardel
