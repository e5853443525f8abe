// Shared test set-up: fills the start-up tables once and puts a FEN position
// on the global board without going through the engine's protocol.
#pragma once

#include "board/bitboard.h"
#include "board/game.h"
#include "board/position.h"
#include "engine/engine_tables.h"
#include "eval/eval_params.h"

#include <string_view>

namespace vardel::test {

inline void initTablesOnce() {
    initEngineTables();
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
