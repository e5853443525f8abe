// Filling the evaluation's parameter sets (the record is in
// board/parameter_set.h) with their default weights and piece-square values,
// once at start-up; read-only afterwards.
#pragma once

#include "board/parameter_set.h"

namespace vardel {

// Fills the 12 x 64 piece-square values of one set from six source tables,
// each written as a diagram seen from White (rank 8 first, a-file first).
// Black's values are the tables mirrored between ranks 1 and 8 and negated.
void buildPieceSquare(EvalParams& set, const int (&pawn)[64], const int (&knight)[64],
                      const int (&bishop)[64], const int (&queen)[64], const int (&rook)[64],
                      const int (&king)[64]);

void initEvalParams();

} // namespace vardel
