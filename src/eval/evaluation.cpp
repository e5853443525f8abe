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

int lastScore[2] = {0, 0};
int tradeReferenceCount = 0;
int tradeFactor[2] = {0, 0};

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
bool insufficientMaterial() {
    const Position& p = position;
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

int evaluate(int alpha, int beta) {
    if (position.cachedEvalValid) return position.cachedEval;
    const int value = evaluateFull(alpha, beta);
    position.cachedEval = value;
    position.cachedEvalValid = 1;
    return value;
}

int evaluateFull(int alpha, int beta) {
    const int side = position.sideToMove;
    const int other = side ^ 1;

    // 1. Insufficient material, judged by the phase chosen at the root.
    if (position.gamePhase == ENDGAME && insufficientMaterial()) return 0;

    // 2. Material.
    int score = position.material[side] - position.material[other];

    // 3. Trade-down: the side ahead at the set-up gains as pieces come off.
    const int traded = tradeReferenceCount - position.pieceTotal();
    if (traded > 0) score += std::clamp(tradeFactor[side] * traded, -TRADE_LIMIT, TRADE_LIMIT);

    // 4. Piece squares, halved rounding toward minus infinity.
    score += (side == WHITE ? position.pieceSquareSum : -position.pieceSquareSum) >> 1;

    // 5.-13. The terms, each after a lazy exit.
    if (outsideWindow(score, alpha, beta, MARGIN_AFTER_PIECE_SQUARES)) return score;
    score += pawnStructure();
    if (outsideWindow(score, alpha, beta, MARGIN_AFTER_PAWNS)) return score;
    score += kingProtection();
    if (outsideWindow(score, alpha, beta, MARGIN_AFTER_KING_PROTECTION)) return score;
    score += bishopTerm();
    if (outsideWindow(score, alpha, beta, MARGIN_AFTER_BISHOPS)) return score;
    score += rookTerm();
    if (outsideWindow(score, alpha, beta, MARGIN_AFTER_ROOKS)) return score;

    // 14. Endgame king placement.
    if (position.gamePhase >= EARLY_ENDGAME) score += kingEdgeTerm();

    // 15. King distances: in the ENDGAME phase they pull by the game's score.
    if (position.gamePhase == ENDGAME) {
        if (lastScore[side] > KING_DISTANCE_SCORE_THRESHOLD)
            score += pieceKingDistance() + kingKingDistance();
        else if (lastScore[side] < -KING_DISTANCE_SCORE_THRESHOLD)
            score -= pieceKingDistance() + kingKingDistance();
    } else {
        score += pieceKingDistance();
    }
    return score;
}

int materialBalance() {
    return position.material[position.sideToMove] - position.material[position.sideToMove ^ 1];
}

GamePhase selectPhase() {
    const int n = position.pieceTotal();
    if (n <= ENDGAME_PIECES) return ENDGAME;
    if (n <= EARLY_ENDGAME_PIECES) return EARLY_ENDGAME;
    if (position.moveNumber > OPENING_LAST_MOVE) return MIDDLEGAME;
    return OPENING;
}

void updatePhase() {
    const GamePhase phase = selectPhase();
    position.evalParams = &evalParamSets[phase];
    if (phase != position.gamePhase) {
        position.cachedEvalValid = 0;
        position.recomputeDerived();
        position.computePieceSquareSum();
        // The stored pawn scores were made with the old set's weights.
        clearPawnTable();
    }
    position.gamePhase = phase;
}

void setTradeReference() {
    const int d = (position.material[WHITE] - position.material[BLACK]) / TRADE_FACTOR_DIVISOR;
    tradeFactor[WHITE] = std::clamp(d, -TRADE_LIMIT, TRADE_LIMIT);
    tradeFactor[BLACK] = -tradeFactor[WHITE];
    tradeReferenceCount = position.pieceTotal();
}

} // namespace vardel
