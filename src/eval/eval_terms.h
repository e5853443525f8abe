// The evaluation terms for pieces and kings. Each works on the board it is
// given, after the pawn term has filled the pawn table entry of the
// current pawns, and returns centipawns from the side to move's view.
#pragma once

namespace vardel {

struct Position;
struct PawnHashTable;

// Shelter value of the 6-bit pattern of own pawns in front of a king: bits
// 0-2 the next rank (h-file side, straight ahead, a-file side), bits 3-5 the
// rank after it.
extern const int kingShelterTable[64];
// By square: large on the edge, largest in the corners.
extern const int kingEdgeTable[64];

// Pawn shelter of both kings, rook beside the king.
int kingProtection(const Position& pos, PawnHashTable& pawns);
// Bishop pair, bishops against pawns on their colour.
int bishopTerm(const Position& pos, PawnHashTable& pawns);
// Rook pair, open files, king file, seventh rank.
int rookTerm(const Position& pos, PawnHashTable& pawns);
// The stronger side (by the game's remembered score) drives the other king
// to the edge.
int kingEdgeTerm(const Position& pos, const int lastScore[2]);
// Pieces and pawns near the enemy king.
int pieceKingDistance(const Position& pos, PawnHashTable& pawns);
// 42 - 3 * distance of the kings, the same for both sides.
int kingKingDistance(const Position& pos);

} // namespace vardel
