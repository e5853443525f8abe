// Shared test set-up: fills the start-up tables once and puts a FEN position
// on the global board without going through the engine's protocol.
#pragma once

#include "board/bitboard.h"
#include "board/game.h"
#include "board/position.h"
#include "engine/engine.h"
#include "engine/engine_tables.h"
#include "eval/eval_params.h"
#include "eval/evaluation.h"
#include "search/brain.h"

#include <string_view>

namespace vardel::test {

inline void initTablesOnce() {
    initEngineTables();
}

// The evaluation state of the engine: the Brain's worker's, which set-ups
// and the conversations use for the game's board.
inline EvalState& engineEval() {
    return brain.worker().eval;
}

// Reads the FEN into the global position with an empty game history, the
// given phase and its parameter set, and all derived data rebuilt.
inline void loadFen(std::string_view fen, GamePhase phase = OPENING) {
    initTablesOnce();
    position.readFen(fen);
    game.clear();
    position.recomputeDerived();
    position.gamePhase = phase;
    position.evalParams = &evalParamSets[phase];
    position.computePieceSquareSum();
}

} // namespace vardel::test
