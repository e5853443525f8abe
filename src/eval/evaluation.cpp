// The evaluation driver and the game phase.
#include "eval/evaluation.h"

#include "board/position.h"
#include "eval/eval_params.h"
#include "eval/eval_terms.h"
#include "eval/pawn_structure.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vardel {

namespace {

// Phase boundaries by the number of pieces on the board, kings and pawns
// included, and by the move number.
constexpr int ENDGAME_PIECES = 10;
constexpr int EARLY_ENDGAME_PIECES = 20;
constexpr int OPENING_LAST_MOVE = 12;

// The draw by insufficient material: at most one minor piece in all.
constexpr int DRAWN_MATERIAL = 325;

constexpr int TRADE_LIMIT = 100;
constexpr int TRADE_FACTOR_DIVISOR = 5;

// Lazy-exit margins, shrinking with the size of the terms still to come.
constexpr int MARGIN_AFTER_PIECE_SQUARES = 900;
constexpr int MARGIN_AFTER_PAWNS = 320;
constexpr int MARGIN_AFTER_KING_PROTECTION = 260;
constexpr int MARGIN_AFTER_BISHOPS = 200;
constexpr int MARGIN_AFTER_ROOKS = 170;

// lastScore beyond which the endgame king terms pull for or against.
constexpr int KING_DISTANCE_SCORE_THRESHOLD = 100;

// Strict on both sides. Compared in 64 bits so that no window a caller
// passes can overflow the margin arithmetic.
bool outsideWindow(int score, int alpha, int beta, int margin) {
    const std::int64_t s = score;
    return s > std::int64_t{beta} + margin || s < std::int64_t{alpha} - margin;
}

// Kings with at most one minor piece, or minor pieces that cannot force mate
// against each other; only asked in the ENDGAME phase.
bool insufficientMaterial(const Position& p) {
    if ((p.pieces[WHITE_PAWN] | p.pieces[BLACK_PAWN]) != 0) return false;
    if (p.material[WHITE] + p.material[BLACK] <= DRAWN_MATERIAL) return true;
    if ((p.pieces[WHITE_QUEEN] | p.pieces[BLACK_QUEEN] | p.pieces[WHITE_ROOK] |
         p.pieces[BLACK_ROOK]) != 0)
        return false;
    const bool knights = (p.pieces[WHITE_KNIGHT] | p.pieces[BLACK_KNIGHT]) != 0;
    const bool bishops = (p.pieces[WHITE_BISHOP] | p.pieces[BLACK_BISHOP]) != 0;
    if (!knights && std::abs(p.pieceCount[WHITE_BISHOP] - p.pieceCount[BLACK_BISHOP]) <= 1)
        return true;
    if (!bishops && std::abs(p.pieceCount[WHITE_KNIGHT] - p.pieceCount[BLACK_KNIGHT]) <= 1)
        return true;
    return false;
}

} // namespace

int evaluate(Position& pos, EvalState& state, int alpha, int beta) {
    if (pos.cachedEvalValid) return pos.cachedEval;
    const int value = evaluateFull(pos, state, alpha, beta);
    pos.cachedEval = value;
    pos.cachedEvalValid = 1;
    return value;
}

int evaluateFull(const Position& pos, EvalState& state, int alpha, int beta) {
    const int side = pos.sideToMove;
    const int other = side ^ 1;

    // 1. Insufficient material, judged by the phase chosen at the root.
    if (pos.gamePhase == ENDGAME && insufficientMaterial(pos)) return 0;

    // 2. Material.
    int score = pos.material[side] - pos.material[other];

    // 3. Trade-down: the side ahead at the set-up gains as pieces come off.
    const int traded = state.tradeReferenceCount - pos.pieceTotal();
    if (traded > 0)
        score += std::clamp(state.tradeFactor[side] * traded, -TRADE_LIMIT, TRADE_LIMIT);

    // 4. Piece squares, halved rounding toward minus infinity.
    score += (side == WHITE ? pos.pieceSquareSum : -pos.pieceSquareSum) >> 1;

    // 5.-13. The terms, each after a lazy exit.
    if (outsideWindow(score, alpha, beta, MARGIN_AFTER_PIECE_SQUARES)) return score;
    score += pawnStructure(pos, state.pawnTable);
    if (outsideWindow(score, alpha, beta, MARGIN_AFTER_PAWNS)) return score;
    score += kingProtection(pos, state.pawnTable);
    if (outsideWindow(score, alpha, beta, MARGIN_AFTER_KING_PROTECTION)) return score;
    score += bishopTerm(pos, state.pawnTable);
    if (outsideWindow(score, alpha, beta, MARGIN_AFTER_BISHOPS)) return score;
    score += rookTerm(pos, state.pawnTable);
    if (outsideWindow(score, alpha, beta, MARGIN_AFTER_ROOKS)) return score;

    // 14. Endgame king placement.
    if (pos.gamePhase >= EARLY_ENDGAME) score += kingEdgeTerm(pos, state.lastScore);

    // 15. King distances: in the ENDGAME phase they pull by the game's score.
    if (pos.gamePhase == ENDGAME) {
        if (state.lastScore[side] > KING_DISTANCE_SCORE_THRESHOLD)
            score += pieceKingDistance(pos, state.pawnTable) + kingKingDistance(pos);
        else if (state.lastScore[side] < -KING_DISTANCE_SCORE_THRESHOLD)
            score -= pieceKingDistance(pos, state.pawnTable) + kingKingDistance(pos);
    } else {
        score += pieceKingDistance(pos, state.pawnTable);
    }
    return score;
}

int materialBalance(const Position& pos) {
    return pos.material[pos.sideToMove] - pos.material[pos.sideToMove ^ 1];
}

GamePhase selectPhase(const Position& pos) {
    const int n = pos.pieceTotal();
    if (n <= ENDGAME_PIECES) return ENDGAME;
    if (n <= EARLY_ENDGAME_PIECES) return EARLY_ENDGAME;
    if (pos.moveNumber > OPENING_LAST_MOVE) return MIDDLEGAME;
    return OPENING;
}

void updatePhase(Position& pos, PawnHashTable& pawns) {
    const GamePhase phase = selectPhase(pos);
    pos.evalParams = &evalParamSets[phase];
    if (phase != pos.gamePhase) {
        pos.cachedEvalValid = 0;
        pos.recomputeDerived();
        pos.computePieceSquareSum();
        // The stored pawn scores were made with the old set's weights.
        clearPawnTable(pawns);
    }
    pos.gamePhase = phase;
}

void setTradeReference(const Position& pos, EvalState& state) {
    const int d = (pos.material[WHITE] - pos.material[BLACK]) / TRADE_FACTOR_DIVISOR;
    state.tradeFactor[WHITE] = std::clamp(d, -TRADE_LIMIT, TRADE_LIMIT);
    state.tradeFactor[BLACK] = -state.tradeFactor[WHITE];
    state.tradeReferenceCount = pos.pieceTotal();
}

} // namespace vardel
