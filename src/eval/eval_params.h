// The evaluation's parameter sets, one per game phase. Filled once at start-up
// by initEvalParams and read-only afterwards.
#pragma once

#include "board/types.h"

namespace vardel {

struct EvalParams {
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
    int pieceSquare[PIECE_CODES][64]; // [code][square]
};

// Indexed by GamePhase.
extern EvalParams evalParamSets[PHASE_COUNT];

// Fills the 12 x 64 piece-square values of one set from six source tables,
// each written as a diagram seen from White (rank 8 first, a-file first).
// Black's values are the tables mirrored between ranks 1 and 8 and negated.
void buildPieceSquare(EvalParams& set, const int (&pawn)[64], const int (&knight)[64],
                      const int (&bishop)[64], const int (&queen)[64], const int (&rook)[64],
                      const int (&king)[64]);

void initEvalParams();

} // namespace vardel
