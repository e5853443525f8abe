// The evaluation terms for pieces and kings. Each works on the global
// position, after the pawn term has filled the pawn table entry of the
// current pawns, and returns centipawns from the side to move's view.
#pragma once

namespace vardel {

// Shelter value of the 6-bit pattern of own pawns in front of a king: bits
// 0-2 the next rank (h-file side, straight ahead, a-file side), bits 3-5 the
// rank after it.
extern const int kingShelterTable[64];
// By square: large on the edge, largest in the corners.
extern const int kingEdgeTable[64];

int kingProtection();    // pawn shelter of both kings, rook beside the king
int bishopTerm();        // bishop pair, bishops against pawns on their colour
int rookTerm();          // rook pair, open files, king file, seventh rank
int kingEdgeTerm();      // the stronger side drives the other king to the edge
int pieceKingDistance(); // pieces and pawns near the enemy king
int kingKingDistance();  // 42 - 3 * distance of the kings, the same for both sides

} // namespace vardel
