// The evaluation's parameter sets, one per game phase. The record lives with
// the board because the board keeps pieceSquareSum up to date on every move
// from the active set's piece-square values (Position::evalParams points to
// it). The evaluation fills the sets once at start-up (initEvalParams) and
// everything reads them only afterwards.
#pragma once

#include "board/types.h"

namespace vardel {

// The scalar weights of a set.
struct EvalWeights {
    int bishopPair;
    int doubledPawn;
    int rookPair;
    int isolatedPawn;
    int kingShelterWeight;
    int passedPawnBase;
    int pawnChain;
    int passedPawnRank;
    int candidatePawn;
    int rookOnKingFile;
    int rookOpenFile;
    int rookHalfOpenFile;
};

struct EvalParams : EvalWeights {
    int pieceSquare[PIECE_CODES][64]; // [code][square]
};

// Indexed by GamePhase.
extern EvalParams evalParamSets[PHASE_COUNT];

} // namespace vardel
