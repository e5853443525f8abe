// Attack questions on the board: is a king attacked, is the side to move in
// check (cached in checkState), and which squares one colour attacks (cached
// per colour in attackCache).
#include "board/position.h"

namespace vardel {

namespace {

// Pawns that can capture toward the a-file side must not stand on the a-file
// (file index 7), those capturing toward the h-file side not on the h-file
// (file index 0); otherwise the shift would wrap onto the next rank.
inline Bitboard notAFile(Bitboard b) {
    return b & ~fileMask[7];
}
inline Bitboard notHFile(Bitboard b) {
    return b & ~fileMask[0];
}

} // namespace

// Answers from scratch, without the attack cache, testing the cheapest
// refutations first and stopping at the first attacking kind. A position
// without a king of this colour (refused at set-up) answers false rather than
// reading outside the tables.
bool Position::isAttacked(int colour) const {
    const int them = colour ^ 1;
    const Square k = kingSquare(colour);
    if (k < 0) return false;
    // A slider kind the opponent does not have costs no lookup (endings).
    const Bitboard queens = pieces[QUEEN + them];
    const Bitboard diagonal = pieces[BISHOP + them] | queens;
    if (diagonal && (bishopAttacks(k) & diagonal)) return true;
    const Bitboard straight = pieces[ROOK + them] | queens;
    if (straight && (rookAttacks(k) & straight)) return true;
    if (knightAttacks[k] & pieces[KNIGHT + them]) return true;
    if (kingAttacks[k] & pieces[KING + them]) return true;
    const Bitboard king = pieces[KING + colour];
    const Bitboard pawns = pieces[PAWN + them];
    if (them == WHITE) {
        if ((notAFile(pawns) << 9) & king) return true;
        if ((notHFile(pawns) << 7) & king) return true;
    } else {
        if ((notAFile(pawns) >> 7) & king) return true;
        if ((notHFile(pawns) >> 9) & king) return true;
    }
    return false;
}

// The answer stays in checkState until the position changes (make, unmake
// and set-ups reset or restore it).
bool Position::inCheck() {
    if (checkState == CHECK_UNKNOWN) checkState = isAttacked(sideToMove) ? CHECK_YES : CHECK_NO;
    return checkState == CHECK_YES;
}

// attackCache kinds, for one colour:
//   0, 1  pawn captures toward the a-file side, toward the h-file side
//   2, 3  bishop in PieceList slot 0, slot 1
//   4, 5  rook in slot 0, slot 1
//   6, 7  queen in slot 0, slot 1 (bishop and rook lines together)
void Position::fillAttackCache(int colour) {
    const Bitboard pawns = pieces[PAWN + colour];
    if (colour == WHITE) {
        attackCache[0][colour] = notAFile(pawns) << 9;
        attackCache[1][colour] = notHFile(pawns) << 7;
    } else {
        attackCache[0][colour] = notAFile(pawns) >> 7;
        attackCache[1][colour] = notHFile(pawns) >> 9;
    }
    for (int slot = 0; slot < 2; ++slot) {
        const Square bishop = PieceList[BISHOP + colour][slot];
        const Square rook = PieceList[ROOK + colour][slot];
        const Square queen = PieceList[QUEEN + colour][slot];
        attackCache[2 + slot][colour] = bishop == EMPTY_SLOT ? 0 : bishopAttacks(bishop);
        attackCache[4 + slot][colour] = rook == EMPTY_SLOT ? 0 : rookAttacks(rook);
        attackCache[6 + slot][colour] =
            queen == EMPTY_SLOT ? 0 : bishopAttacks(queen) | rookAttacks(queen);
    }
    attackCacheValid[colour] = 1;
}

// Every square the colour attacks, whatever stands on it.
Bitboard Position::attacksBy(int colour) {
    if (!attackCacheValid[colour]) fillAttackCache(colour);
    Bitboard b = 0;
    for (int kind = 0; kind < 8; ++kind)
        b |= attackCache[kind][colour];
    const Square king = kingSquare(colour);
    if (king >= 0) b |= kingAttacks[king];
    for (int slot = 0; slot < 2; ++slot) {
        const Square knight = PieceList[KNIGHT + colour][slot];
        if (knight != EMPTY_SLOT) b |= knightAttacks[knight];
    }
    return b;
}

} // namespace vardel
