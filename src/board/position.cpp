// The board: reset, derived data rebuilt from the piece sets, keys and
// piece-square sum from scratch, and the self-check that compares the
// incrementally kept fields with their from-scratch values.
#include "board/position.h"

#include "board/bitboard.h"
#include "board/game.h"
#include "board/parameter_set.h"

namespace vardel {

void initBoardTables() {
    static const bool done = [] {
        initBitTables();
        initZobristKeys();
        initAttackTables();
        return true;
    }();
    (void)done;
}

void Position::resetPosition() {
    for (Bitboard& set : pieces)
        set = 0;
    castleKingside[WHITE] = castleKingside[BLACK] = 1;
    castleQueenside[WHITE] = castleQueenside[BLACK] = 1;
    moveNumber = 1;
    sideToMove = WHITE;
    epSquare = NO_SQUARE;
    halfmoveClock = 0;
    checkState = CHECK_UNKNOWN;
    hasCastled[WHITE] = hasCastled[BLACK] = 0;
    chess960 = 0;
    for (int colour = WHITE; colour <= BLACK; ++colour)
        for (int side = KINGSIDE; side <= QUEENSIDE; ++side)
            castlingRook[colour][side] = STANDARD_CASTLING_ROOK[colour][side];
}

void Position::rebuildRotated() {
    occupiedRot90 = 0;
    for (Bitboard rest = occupied; rest; rest &= rest - 1)
        occupiedRot90 |= squareBit[rotIndex90[lowestSquare(rest)]];
    occupiedH1A8 = 0;
    occupiedA1H8 = 0;
    for (int chunk = 0; chunk < 4; ++chunk) {
        const unsigned bits = static_cast<unsigned>(occupied >> (16 * chunk)) & 0xFFFFu;
        occupiedH1A8 |= rotateChunkH1A8[chunk][bits];
        occupiedA1H8 |= rotateChunkA1H8[chunk][bits];
    }
}

// Rebuilds occupancy, rotated boards, piece lists (lowest square in slot 0,
// highest in slot 1), counts, material and keys from the twelve piece sets.
// pieceSquareSum is left alone: it needs the phase's parameter set, which the
// set-up chooses afterwards.
void Position::recomputeDerived() {
    occupiedBy[WHITE] = occupiedBy[BLACK] = 0;
    for (int code = 0; code < PIECE_CODES; ++code)
        occupiedBy[pieceColour(code)] |= pieces[code];
    occupied = occupiedBy[WHITE] | occupiedBy[BLACK];

    cachedEvalValid = 0;
    attackCacheValid[WHITE] = attackCacheValid[BLACK] = 0;

    rebuildRotated();

    for (int code = 0; code < PIECE_CODES; ++code) {
        if (pieceType(code) == PAWN) {
            PieceList[code][0] = PieceList[code][1] = PAWN_SLOT;
            continue;
        }
        const Square low = lowestSquare(pieces[code]);
        const Square high = highestSquare(pieces[code]);
        PieceList[code][0] = low;
        PieceList[code][1] = high == low ? EMPTY_SLOT : high;
    }

    material[WHITE] = material[BLACK] = 0;
    for (int code = 0; code < PIECE_CODES; ++code) {
        pieceCount[code] = popCount(pieces[code]);
        material[pieceColour(code)] += pieceCount[code] * PIECE_VALUE[code];
    }

    computeKeys();
    checkState = CHECK_UNKNOWN;
}

void Position::computeKeys() {
    HashKey key = 0;
    HashKey pawnKey = 0;
    for (int code = 0; code < PIECE_CODES; ++code) {
        for (Bitboard rest = pieces[code]; rest; rest &= rest - 1) {
            const HashKey pieceKey = zobristPiece[lowestSquare(rest)][code];
            key ^= pieceKey;
            if (pieceType(code) == PAWN) pawnKey ^= pieceKey;
        }
    }
    if (sideToMove == BLACK) key ^= zobristSide;
    if (castleQueenside[WHITE]) key ^= zobristCastle[CASTLE_WHITE_QUEENSIDE];
    if (castleKingside[WHITE]) key ^= zobristCastle[CASTLE_WHITE_KINGSIDE];
    if (castleQueenside[BLACK]) key ^= zobristCastle[CASTLE_BLACK_QUEENSIDE];
    if (castleKingside[BLACK]) key ^= zobristCastle[CASTLE_BLACK_KINGSIDE];
    // The en-passant key counts whether or not a pawn can take there.
    if (epSquare != NO_SQUARE) key ^= zobristEnPassant[epSquare];
    hashKey = key;
    pawnHashKey = pawnKey;
}

void Position::computePieceSquareSum() {
    int sum = 0;
    for (int code = 0; code < PIECE_CODES; ++code)
        for (Bitboard rest = pieces[code]; rest; rest &= rest - 1)
            sum += evalParams->pieceSquare[code][lowestSquare(rest)];
    pieceSquareSum = sum;
}

int Position::pieceTotal() const {
    int total = 0;
    for (int count : pieceCount)
        total += count;
    return total;
}

// Only the XBoard front-end uses this; the key is deliberately left as it is.
void Position::setSideToMove(int colour) {
    sideToMove = colour;
}

void Position::flipSide() {
    sideToMove ^= 1;
    hashKey ^= zobristSide;
}

bool Position::isConsistent() const {
    // Piece sets disjoint, unions right.
    Bitboard seen = 0;
    Bitboard byColour[2] = {0, 0};
    for (int code = 0; code < PIECE_CODES; ++code) {
        if (seen & pieces[code]) return false;
        seen |= pieces[code];
        byColour[pieceColour(code)] |= pieces[code];
    }
    if (byColour[WHITE] != occupiedBy[WHITE] || byColour[BLACK] != occupiedBy[BLACK]) return false;
    if (occupied != seen) return false;

    // Rotated boards, square by square.
    Bitboard rot90 = 0, h1a8 = 0, a1h8 = 0;
    for (Bitboard rest = occupied; rest; rest &= rest - 1) {
        const Square s = lowestSquare(rest);
        rot90 |= squareBit[rotIndex90[s]];
        h1a8 |= squareBit[rotIndexH1A8[s]];
        a1h8 |= squareBit[rotIndexA1H8[s]];
    }
    if (rot90 != occupiedRot90 || h1a8 != occupiedH1A8 || a1h8 != occupiedA1H8) return false;

    // Counts and material.
    int materialSum[2] = {0, 0};
    for (int code = 0; code < PIECE_CODES; ++code) {
        if (pieceCount[code] != popCount(pieces[code])) return false;
        materialSum[pieceColour(code)] += pieceCount[code] * PIECE_VALUE[code];
    }
    if (materialSum[WHITE] != material[WHITE] || materialSum[BLACK] != material[BLACK])
        return false;

    // Piece lists: the slots, taken as a set, name squares of their code; with
    // at most two pieces of a code every one of them is listed. A king is
    // always in slot 0.
    for (int code = 0; code < PIECE_CODES; ++code) {
        const int first = PieceList[code][0];
        const int second = PieceList[code][1];
        if (pieceType(code) == PAWN) {
            if (first != PAWN_SLOT || second != PAWN_SLOT) return false;
            continue;
        }
        Bitboard listed = 0;
        int listedCount = 0;
        for (int slot : {first, second}) {
            if (slot == EMPTY_SLOT) continue;
            if (slot < 0 || slot > 63) return false;
            if (!(pieces[code] & squareBit[slot]) || (listed & squareBit[slot])) return false;
            listed |= squareBit[slot];
            ++listedCount;
        }
        if (pieceCount[code] <= 2 && listedCount != pieceCount[code]) return false;
        if (pieceType(code) == KING && pieces[code] && first == EMPTY_SLOT) return false;
    }

    // Plain fields in their ranges.
    if (sideToMove != WHITE && sideToMove != BLACK) return false;
    if (epSquare < NO_SQUARE || epSquare > 63) return false;

    // Keys and piece-square sum from scratch.
    HashKey key = 0;
    HashKey pawnKey = 0;
    int sum = 0;
    for (int code = 0; code < PIECE_CODES; ++code) {
        for (Bitboard rest = pieces[code]; rest; rest &= rest - 1) {
            const Square s = lowestSquare(rest);
            key ^= zobristPiece[s][code];
            if (pieceType(code) == PAWN) pawnKey ^= zobristPiece[s][code];
            sum += evalParams->pieceSquare[code][s];
        }
    }
    if (sideToMove == BLACK) key ^= zobristSide;
    if (castleQueenside[WHITE]) key ^= zobristCastle[CASTLE_WHITE_QUEENSIDE];
    if (castleKingside[WHITE]) key ^= zobristCastle[CASTLE_WHITE_KINGSIDE];
    if (castleQueenside[BLACK]) key ^= zobristCastle[CASTLE_BLACK_QUEENSIDE];
    if (castleKingside[BLACK]) key ^= zobristCastle[CASTLE_BLACK_KINGSIDE];
    if (epSquare != NO_SQUARE) key ^= zobristEnPassant[epSquare];
    return key == hashKey && pawnKey == pawnHashKey && sum == pieceSquareSum;
}

} // namespace vardel
