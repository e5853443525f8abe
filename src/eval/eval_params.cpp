// The four evaluation parameter sets and the source tables of their
// piece-square values.
//
// Each source table is a diagram seen from White: rank 8 in the first row,
// rank 1 in the last, each row from the a-file to the h-file. White's values
// are read straight off it; Black's come from the row of the mirrored rank,
// negated, so every set is colour-symmetric.
#include "eval/eval_params.h"

namespace vardel {

namespace {

// clang-format off
constexpr int PawnOpening[64] = {
     0,   0,   0,   0,   0,   0,   0,   0,
     5,  10,  15,  20,  20,  15,  10,   5,
     4,   8,  12,  16,  16,  12,   8,   4,
     3,   6,   9,  12,  12,   9,   6,   3,
     2,   4,   6,   8,   8,   6,   4,   2,
     1,   2,   3, -10, -10,   3,   2,   1,
     6,   5,   4, -40, -40,   4,   5,   6,
     0,   0,   0,   0,   0,   0,   0,   0,
};

// Shared by the middlegame and early-endgame sets, so a change here moves both. A c-pawn climbs
// from 0 on c2 to 25 on c7, while a d- or e-pawn still on its home square costs 20.
constexpr int PawnMiddle[64] = {
     0,   0,   0,   0,   0,   0,   0,   0,
    25,  25,  25,  30,  30,  25,  25,  25,
    20,  20,  20,  20,  20,  20,  20,  20,
    15,  15,  15,  10,  10,  15,  15,  15,
    10,  10,  10,   0,   0,  10,  10,  10,
     5,   5,   5, -10, -10,   5,   5,   5,
     0,   0,   0, -20, -20,   0,   0,   0,
     0,   0,   0,   0,   0,   0,   0,   0,
};

// Used by the last phase alone. Values rise with every step towards promotion: an e-pawn goes from
// -40 on e2 through 15 on e3 to 50 on e7, an a-pawn from -10 to 35. Ranks 1 and 8 stay zero
// because no pawn can stand there.
constexpr int PawnEnd[64] = {
     0,   0,   0,   0,   0,   0,   0,   0,
    35,  40,  45,  50,  50,  45,  40,  35,
    20,  25,  30,  35,  35,  30,  25,  20,
    10,  15,  20,  25,  25,  20,  15,  10,
     5,  10,  15,  20,  20,  15,  10,   5,
     0,   5,  10,  15,  15,  10,   5,   0,
   -10, -15, -20, -40, -40, -20, -15, -10,
     0,   0,   0,   0,   0,   0,   0,   0,
};

// The -40 on b1 and g1 makes an undeveloped knight dearer than one elsewhere on the rim, and c3
// and f3 earn 10 against 5 on d3 and e3. Moving from b1 to c3 therefore gains 50.
constexpr int KnightOpening[64] = {
   -10, -10, -10, -10, -10, -10, -10, -10,
   -10,   0,   0,   0,   0,   0,   0, -10,
   -10,   0,   5,   5,   5,   5,   0, -10,
   -10,   0,   5,  10,  10,   5,   0, -10,
   -10,   0,   5,  10,  10,   5,   0, -10,
   -10,   0,  10,   5,   5,  10,   0, -10,
   -10,   0,   0,   0,   0,   0,   0, -10,
   -10, -40, -10, -10, -10, -10, -40, -10,
};

// Same shape as the opening diagram, with the penalty on b1 and g1 eased to -30 and c3 and f3
// worth 5 like their neighbours.
constexpr int KnightMiddle[64] = {
   -10, -10, -10, -10, -10, -10, -10, -10,
   -10,   0,   0,   0,   0,   0,   0, -10,
   -10,   0,   5,   5,   5,   5,   0, -10,
   -10,   0,   5,  10,  10,   5,   0, -10,
   -10,   0,   5,  10,  10,   5,   0, -10,
   -10,   0,   5,   5,   5,   5,   0, -10,
   -10,   0,   0,   0,   0,   0,   0, -10,
   -10, -30, -10, -10, -10, -10, -30, -10,
};

// Serves both endgame sets. The home squares count like the rest of the rim here (-10), while the
// corners, where a knight has just two moves, drop to -20.
constexpr int KnightEnd[64] = {
   -20, -10, -10, -10, -10, -10, -10, -20,
   -10,   0,   0,   0,   0,   0,   0, -10,
   -10,   0,   5,   5,   5,   5,   0, -10,
   -10,   0,   5,  10,  10,   5,   0, -10,
   -10,   0,   5,  10,  10,   5,   0, -10,
   -10,   0,   5,   5,   5,   5,   0, -10,
   -10,   0,   0,   0,   0,   0,   0, -10,
   -20, -10, -10, -10, -10, -10, -10, -20,
};

// A bishop that leaves c1 or f1 sheds a penalty of 20; the best squares are d3 and e3 with 10. The
// ranks are not symmetric, so the rows must stay in rank 8 first order.
constexpr int BishopOpening[64] = {
   -10, -10, -10, -10, -10, -10, -10, -10,
   -10,   0,   0,   0,   0,   0,   0, -10,
   -10,   0,   5,   5,   5,   5,   0, -10,
   -10,   0,   5,   0,   0,   5,   0, -10,
   -10,   0,   7,   5,   5,   7,   0, -10,
   -10,   0,   5,  10,  10,   5,   0, -10,
   -10,   0,   0,   5,   5,   0,   0, -10,
   -10, -10, -20, -10, -10, -20, -10, -10,
};

// One diagram for the three phases after the opening. Tuning it for one of them alone needs a
// separate table passed in initEvalParams.
constexpr int BishopLater[64] = {
   -10, -10, -10, -10, -10, -10, -10, -10,
   -10,   0,   0,   0,   0,   0,   0, -10,
   -10,   0,   5,   5,   5,   5,   0, -10,
   -10,   0,   5,   5,   5,   5,   0, -10,
   -10,   0,   5,   5,   5,   5,   0, -10,
   -10,   0,   5,   5,   5,   5,   0, -10,
   -20,   0,   0,   0,   0,   0,   0, -20,
   -10, -10, -20, -10, -10, -20, -10, -10,
};

// The home square d1 shares the highest value, 30, with e1, so an early queen trip to d4 (10)
// gives up 20.
constexpr int QueenOpening[64] = {
     0,   0,   0,   0,   0,   0,   0,   0,
     0,   0,   0,   0,   0,   0,   0,   0,
     0,   0,   5,   5,   5,   5,   0,   0,
     0,   0,   5,  10,  10,   5,   0,   0,
     0,   0,   5,  10,  10,   5,   0,   0,
     0,   0,   5,   5,   5,   5,   0,   0,
     0,   0,   0,  15,  15,   0,   0,   0,
     0,  10,  20,  30,  30,  20,  10,   0,
};

// Passed for the middlegame and again for the last phase, but not for the early endgame between
// them. The peak of 40 lies on the d- and e-files of ranks 2 to 4.
constexpr int QueenMiddle[64] = {
     0,   0,   0,   0,   0,   0,   0,   0,
     0,   0,   0,   0,   0,   0,   0,   0,
     0,   5,   5,   5,   5,   5,   5,   0,
     0,  10,  15,  20,  20,  15,  10,   0,
    10,  20,  30,  40,  40,  30,  20,  10,
    10,  20,  30,  40,  40,  30,  20,  10,
     0,  20,  30,  40,  40,  30,  20,   0,
     0,  10,  20,  30,  30,  20,  10,   0,
};

// Symmetric both ways: the value drops by 10 for each file or rank away from the four centre
// squares, from 60 on d4 to 0 in a corner.
constexpr int QueenEarlyEnd[64] = {
     0,  10,  20,  30,  30,  20,  10,   0,
    10,  20,  30,  40,  40,  30,  20,  10,
    20,  30,  40,  50,  50,  40,  30,  20,
    30,  40,  50,  60,  60,  50,  40,  30,
    30,  40,  50,  60,  60,  50,  40,  30,
    20,  30,  40,  50,  50,  40,  30,  20,
    10,  20,  30,  40,  40,  30,  20,  10,
     0,  10,  20,  30,  30,  20,  10,   0,
};

// The files are not symmetric: c1 has 10 but f1 has 0. Reversing the file direction in
// fillPieceType would swap these two, an error that the pawn and knight diagrams would hide.
constexpr int RookOpening[64] = {
   -40, -40, -40, -40, -40, -40, -40, -40,
   -40, -40, -40, -40, -40, -40, -40, -40,
   -40, -40, -40, -40, -40, -40, -40, -40,
   -40, -40, -40, -40, -40, -40, -40, -40,
   -40, -40, -40, -40, -40, -40, -40, -40,
   -40, -40, -40, -40, -40, -40, -40, -40,
   -20, -20, -20, -20, -20, -20, -20, -20,
   -10,   0,  10,   0,  10,   0,   0, -10,
};

// Rank 7 still costs 15 here; the bonus for a rook there against a king on its last rank is added
// separately by rookTerm.
constexpr int RookMiddle[64] = {
   -10, -10, -10, -10, -10, -10, -10, -10,
   -15, -15, -15, -15, -15, -15, -15, -15,
   -20, -20, -20, -20, -20, -20, -20, -20,
   -20, -20, -20, -20, -20, -20, -20, -20,
   -20, -20, -20, -20, -20, -20, -20, -20,
   -20, -20, -20, -20, -20, -20, -20, -20,
   -10, -10, -10, -10, -10, -10, -10, -10,
     0,   0,  10,  10,  10,  10,   0,   0,
};

// Rank 7 is now the best place (15), followed by the rook's own first rank (10); rank 8 and ranks
// 3 to 6 are neutral.
constexpr int RookEarlyEnd[64] = {
     0,   0,   0,   0,   0,   0,   0,   0,
    15,  15,  15,  15,  15,  15,  15,  15,
     0,   0,   0,   0,   0,   0,   0,   0,
     0,   0,   0,   0,   0,   0,   0,   0,
     0,   0,   0,   0,   0,   0,   0,   0,
     0,   0,   0,   0,   0,   0,   0,   0,
     5,   5,   5,   5,   5,   5,   5,   5,
    10,  10,  10,  10,  10,  10,  10,  10,
};

// Against the early-endgame diagram, the first rank falls from 10 to 0 and rank 8 rises from 0 to
// 5; the other ranks are equal.
constexpr int RookEnd[64] = {
     5,   5,   5,   5,   5,   5,   5,   5,
    15,  15,  15,  15,  15,  15,  15,  15,
     0,   0,   0,   0,   0,   0,   0,   0,
     0,   0,   0,   0,   0,   0,   0,   0,
     0,   0,   0,   0,   0,   0,   0,   0,
     0,   0,   0,   0,   0,   0,   0,   0,
     5,   5,   5,   5,   5,   5,   5,   5,
     0,   0,   0,   0,   0,   0,   0,   0,
};

// Covers opening and middlegame. The castled squares c1 and g1 earn 40, whereas stepping from e1
// to f1 loses 20; from rank 3 upwards the cost is a flat 40.
constexpr int KingOpening[64] = {
   -40, -40, -40, -40, -40, -40, -40, -40,
   -40, -40, -40, -40, -40, -40, -40, -40,
   -40, -40, -40, -40, -40, -40, -40, -40,
   -40, -40, -40, -40, -40, -40, -40, -40,
   -40, -40, -40, -40, -40, -40, -40, -40,
   -40, -40, -40, -40, -40, -40, -40, -40,
   -20, -20, -20, -20, -20, -20, -20, -20,
     0,  20,  40, -20,   0, -20,  40,  20,
};

// Serves both endgame sets, so the king's values turn round when the middlegame ends: a king on e4
// goes from -40 to 30, one on g1 from 40 to 5.
constexpr int KingEnd[64] = {
     0,   5,  10,  15,  15,  10,   5,   0,
     5,  10,  15,  20,  20,  15,  10,   5,
    10,  15,  20,  25,  25,  20,  15,  10,
    15,  20,  25,  30,  30,  25,  20,  15,
    15,  20,  25,  30,  30,  25,  20,  15,
    10,  15,  20,  25,  25,  20,  15,  10,
     5,  10,  15,  20,  20,  15,  10,   5,
     0,   5,  10,  15,  15,  10,   5,   0,
};
// clang-format on

// clang-format off
constexpr EvalWeights DEFAULT_WEIGHTS[PHASE_COUNT] = {
    // pair doubled rookPair isolated shelter passed chain passRank candidate kingFile open halfOpen
    {40, 15,  -5, 15, 70,  50, 1,  0,  5, 10, 30, 20}, // OPENING
    {30, 20, -10, 15, 60,  80, 8,  0, 10, 10, 30, 20}, // MIDDLEGAME
    {30, 35, -10, 20, 40, 100, 1, 20, 15, 10, 15, 10}, // EARLY_ENDGAME
    {40, 45,   0, 35, 20, 150, 5, 25, 20, 10,  0,  0}, // ENDGAME
};
// clang-format on

// Fills the White and Black codes of one piece type from its diagram.
void fillPieceType(EvalParams& set, int type, const int (&table)[64]) {
    // Squares count from h1 = 0 towards the a-file, hence 7 - file, while the diagram starts at
    // rank 8. In PawnEnd, White's e7 (rank 6, file 4) is square 51 and reads entry 12, worth 50;
    // Black's e2 is square 11 and reads the same entry, stored as -50.
    for (int rank = 0; rank < 8; ++rank) {
        for (int file = 0; file < 8; ++file) { // file 0 = the a-file
            const Square s = 8 * rank + (7 - file);
            set.pieceSquare[type + WHITE][s] = table[8 * (7 - rank) + file];
            set.pieceSquare[type + BLACK][s] = -table[8 * rank + file];
        }
    }
}

} // namespace

// The six tables have the same type, so two swapped arguments still compile; note that the queen
// comes before the rook. The call overwrites the piece-square values of both colours and leaves
// the weights of the set alone.
void buildPieceSquare(EvalParams& set, const int (&pawn)[64], const int (&knight)[64],
                      const int (&bishop)[64], const int (&queen)[64], const int (&rook)[64],
                      const int (&king)[64]) {
    fillPieceType(set, PAWN, pawn);
    fillPieceType(set, KNIGHT, knight);
    fillPieceType(set, BISHOP, bishop);
    fillPieceType(set, QUEEN, queen);
    fillPieceType(set, ROOK, rook);
    fillPieceType(set, KING, king);
}

// Writes constants, so a repeated call restores the defaults, including values changed in between.
// It takes no lock and must not run while a search is reading the sets.
void initEvalParams() {
    // The cast to the EvalWeights base copies just the weights; the piece-square part of the
    // record is filled by the calls below. The phase is the row index, so the rows of
    // DEFAULT_WEIGHTS must follow the order of the phase constants.
    for (int phase = 0; phase < PHASE_COUNT; ++phase)
        static_cast<EvalWeights&>(evalParamSets[phase]) = DEFAULT_WEIGHTS[phase];
    buildPieceSquare(evalParamSets[OPENING], PawnOpening, KnightOpening, BishopOpening,
                     QueenOpening, RookOpening, KingOpening);
    buildPieceSquare(evalParamSets[MIDDLEGAME], PawnMiddle, KnightMiddle, BishopLater, QueenMiddle,
                     RookMiddle, KingOpening);
    // A mixed set: pawns keep their middlegame diagram while knights and kings already use the
    // endgame ones.
    buildPieceSquare(evalParamSets[EARLY_ENDGAME], PawnMiddle, KnightEnd, BishopLater,
                     QueenEarlyEnd, RookEarlyEnd, KingEnd);
    buildPieceSquare(evalParamSets[ENDGAME], PawnEnd, KnightEnd, BishopLater, QueenMiddle, RookEnd,
                     KingEnd);
}

} // namespace vardel
