// The evaluation driver: game phase and parameter set, the one-entry cache,
// the staged evaluation with lazy exits, material and trade-down terms.
#pragma once

#include "board/types.h"
#include "eval/pawn_structure.h"

namespace vardel {

struct Position;

// What the evaluation keeps besides the board it evaluates. A search worker
// owns one; the engine's set-ups and conversations use its main worker's.
struct EvalState {
    // The remembered score of the game from each colour's view, 0 at start.
    // Written after each search, by a set-up that empties the tables and by
    // the front-ends after playing the GUI's moves; read by the endgame king
    // terms.
    int lastScore[2] = {0, 0};
    // The trade-down reference of the last set-up (setTradeReference).
    int tradeReferenceCount = 0;
    int tradeFactor[2] = {0, 0};
    PawnHashTable pawnTable;
};

// The cached evaluation: a value found under one window (possibly a lazy
// exit) is returned for every later window until the position changes.
int evaluate(Position& pos, EvalState& state, int alpha, int beta);

// The staged evaluation from the side to move's view; returns early when the
// score so far lies well outside alpha..beta.
int evaluateFull(const Position& pos, EvalState& state, int alpha, int beta);

// material of the side to move minus that of the other side.
int materialBalance(const Position& pos);

// The phase the position's piece count and move number call for.
GamePhase selectPhase(const Position& pos);

// Re-selects the phase and applies its parameter set; on a change rebuilds
// the derived data and the piece-square sum and empties the pawn table,
// whose scores were made with the old weights.
void updatePhase(Position& pos, PawnHashTable& pawns);

// Records the material balance and piece count of the position as the
// reference of the trade-down term. Called at the end of every set-up.
void setTradeReference(const Position& pos, EvalState& state);

} // namespace vardel
