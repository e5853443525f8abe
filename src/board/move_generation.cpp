// Pseudo-legal move generation into a caller's MoveList, the legal move list,
// the legal-move test and the legal-move count.
//
// Every target set is walked from its lowest square up; pieces of one code are
// visited piece-list slot 0, then slot 1. Promotions are made to queen and
// knight only, and never to a code of which the side already has two. The
// order of the generators in the drivers (and, for quiet moves, the game
// phase) decides the order of the list, on which the search breaks ties.
#include "board/position.h"

#include <cassert>

namespace vardel {

namespace {

constexpr Bitboard RANK_1 = 0x00000000000000FFull;
constexpr Bitboard RANK_2 = 0x000000000000FF00ull;
constexpr Bitboard RANK_7 = 0x00FF000000000000ull;
constexpr Bitboard RANK_8 = 0xFF00000000000000ull;

// Castling squares of White; Black's are the same shifted up by 56.
constexpr Bitboard QUEENSIDE_EMPTY = 0x70; // b1, c1, d1
constexpr Bitboard QUEENSIDE_SAFE = 0x38;  // c1, d1, e1
constexpr Bitboard KINGSIDE_EMPTY = 0x06;  // f1, g1
constexpr Bitboard KINGSIDE_SAFE = 0x0E;   // e1, f1, g1

// Writes only the generated fields of the slot: the captured-piece bits, the
// unused bits and the score keep what they held.
inline MoveEntry* emit(MoveEntry* out, Square from, Square to, int moving, int resulting,
                       bool capture) {
    out->move.setGenerated(Move::make(from, to, moving, resulting, capture));
    return out + 1;
}

// One entry per target square, all from one square.
inline MoveEntry* emitTargets(MoveEntry* out, Square from, Bitboard targets, int moving,
                              bool capture) {
    while (targets) {
        const Square to = std::countr_zero(targets);
        targets &= targets - 1;
        out = emit(out, from, to, moving, moving, capture);
    }
    return out;
}

// One entry per target square, the from-square a fixed distance away.
inline MoveEntry* emitShifted(MoveEntry* out, Bitboard targets, int offset, int moving,
                              int resulting, bool capture) {
    while (targets) {
        const Square to = std::countr_zero(targets);
        targets &= targets - 1;
        out = emit(out, to - offset, to, moving, resulting, capture);
    }
    return out;
}

} // namespace

// --- pawns ---

MoveEntry* Position::genPawnCaptures(MoveEntry* out) {
    const int us = sideToMove;
    if (!attackCacheValid[us]) {
        fillAttackCache(us);
    }
    const Bitboard lastRank = us == WHITE ? RANK_8 : RANK_1;
    const Bitboard enemies = occupiedBy[us ^ 1] & ~lastRank;
    const int pawn = PAWN + us;
    out = emitShifted(out, attackCache[0][us] & enemies, us == WHITE ? 9 : -7, pawn, pawn, true);
    return emitShifted(out, attackCache[1][us] & enemies, us == WHITE ? 7 : -9, pawn, pawn, true);
}

MoveEntry* Position::genPawnPushes(MoveEntry* out) {
    const int us = sideToMove;
    const int pawn = PAWN + us;
    if (us == WHITE) {
        const Bitboard targets = (pieces[pawn] << 8) & ~(occupied | RANK_8);
        return emitShifted(out, targets, 8, pawn, pawn, false);
    }
    const Bitboard targets = (pieces[pawn] >> 8) & ~(occupied | RANK_1);
    return emitShifted(out, targets, -8, pawn, pawn, false);
}

MoveEntry* Position::genPawnDoubles(MoveEntry* out) {
    const int us = sideToMove;
    const int pawn = PAWN + us;
    if (us == WHITE) {
        const Bitboard start = pieces[pawn] & RANK_2;
        if (!start) {
            return out;
        }
        const Bitboard targets = (((start << 8) & ~occupied) << 8) & ~occupied;
        return emitShifted(out, targets, 16, pawn, pawn, false);
    }
    const Bitboard start = pieces[pawn] & RANK_7;
    if (!start) {
        return out;
    }
    const Bitboard targets = (((start >> 8) & ~occupied) >> 8) & ~occupied;
    return emitShifted(out, targets, -16, pawn, pawn, false);
}

namespace {

// Promotions to one code: the captures toward the a-file side, toward the
// h-file side, then the pushes onto the last rank.
MoveEntry* genPromotionsTo(Position& pos, MoveEntry* out, int promoted) {
    const int us = pos.sideToMove;
    if (pos.pieceCount[promoted] >= 2) {
        return out;
    }
    if (!pos.attackCacheValid[us]) {
        pos.fillAttackCache(us);
    }
    const int pawn = PAWN + us;
    const Bitboard lastRank = us == WHITE ? RANK_8 : RANK_1;
    const Bitboard enemies = pos.occupiedBy[us ^ 1] & lastRank;
    out = emitShifted(out, pos.attackCache[0][us] & enemies, us == WHITE ? 9 : -7, pawn, promoted,
                      true);
    out = emitShifted(out, pos.attackCache[1][us] & enemies, us == WHITE ? 7 : -9, pawn, promoted,
                      true);
    const Bitboard pushes = us == WHITE ? (pos.pieces[pawn] << 8) & ~pos.occupied & lastRank
                                        : (pos.pieces[pawn] >> 8) & ~pos.occupied & lastRank;
    return emitShifted(out, pushes, us == WHITE ? 8 : -8, pawn, promoted, false);
}

} // namespace

MoveEntry* Position::genQueenPromotions(MoveEntry* out) {
    return genPromotionsTo(*this, out, QUEEN + sideToMove);
}

MoveEntry* Position::genKnightPromotions(MoveEntry* out) {
    return genPromotionsTo(*this, out, KNIGHT + sideToMove);
}

// From the lower file index first. A from-square off the board (an
// en-passant square on the wrong rank, from FEN text) holds no pawn.
MoveEntry* Position::genEnPassant(MoveEntry* out) {
    const Square ep = epSquare;
    if (ep == NO_SQUARE) {
        return out;
    }
    const int us = sideToMove;
    const int pawn = PAWN + us;
    // The square must fit the capture: empty, with the opponent's pawn that
    // just passed it standing behind. Only FEN text can give one that does
    // not, and making such a capture would put a piece where none can go.
    const Square passed = us == WHITE ? ep - 8 : ep + 8;
    if (passed < 0 || passed > 63 || (occupied & (Bitboard{1} << ep)) ||
        !(pieces[PAWN + (us ^ 1)] & (Bitboard{1} << passed))) {
        return out;
    }
    const int file = ep & 7;
    const Square lowerFrom = us == WHITE ? ep - 9 : ep + 7;
    const Square higherFrom = us == WHITE ? ep - 7 : ep + 9;
    if (file != 0 && lowerFrom >= 0 && lowerFrom < 64 &&
        (pieces[pawn] & (Bitboard{1} << lowerFrom))) {
        out = emit(out, lowerFrom, ep, pawn, pawn, true);
    }
    if (file != 7 && higherFrom >= 0 && higherFrom < 64 &&
        (pieces[pawn] & (Bitboard{1} << higherFrom))) {
        out = emit(out, higherFrom, ep, pawn, pawn, true);
    }
    return out;
}

// --- knights and king ---

MoveEntry* Position::genKnightCaptures(MoveEntry* out) {
    const int knight = KNIGHT + sideToMove;
    if (pieceCount[knight] == 0) {
        return out;
    }
    const Bitboard enemies = occupiedBy[sideToMove ^ 1];
    for (int slot = 0; slot < 2; ++slot) {
        const Square q = PieceList[knight][slot];
        if (q != EMPTY_SLOT) {
            out = emitTargets(out, q, knightAttacks[q] & enemies, knight, true);
        }
    }
    return out;
}

MoveEntry* Position::genKnightQuiets(MoveEntry* out) {
    const int knight = KNIGHT + sideToMove;
    if (pieceCount[knight] == 0) {
        return out;
    }
    for (int slot = 0; slot < 2; ++slot) {
        const Square q = PieceList[knight][slot];
        if (q != EMPTY_SLOT) {
            out = emitTargets(out, q, knightAttacks[q] & ~occupied, knight, false);
        }
    }
    return out;
}

// Whether the target is attacked is left to makeMove.
MoveEntry* Position::genKingCaptures(MoveEntry* out) {
    const int king = KING + sideToMove;
    if (pieceCount[king] == 0) {
        return out;
    }
    const Square q = kingSquare(sideToMove);
    return emitTargets(out, q, kingAttacks[q] & occupiedBy[sideToMove ^ 1], king, true);
}

MoveEntry* Position::genKingQuiets(MoveEntry* out) {
    const int king = KING + sideToMove;
    if (pieceCount[king] == 0) {
        return out;
    }
    const Square q = kingSquare(sideToMove);
    return emitTargets(out, q, kingAttacks[q] & ~occupied, king, false);
}

// --- sliders, from the attack cache ---

namespace {

// firstKind is the cache kind of slot 0 (2 bishops, 4 rooks, 6 queens).
MoveEntry* genSliders(Position& pos, MoveEntry* out, int type, int firstKind, bool captures) {
    const int us = pos.sideToMove;
    const int code = type + us;
    if (pos.pieceCount[code] == 0) {
        return out;
    }
    if (!pos.attackCacheValid[us]) {
        pos.fillAttackCache(us);
    }
    const Bitboard allowed = captures ? pos.occupiedBy[us ^ 1] : ~pos.occupied;
    for (int slot = 0; slot < 2; ++slot) {
        const Square q = pos.PieceList[code][slot];
        if (q != EMPTY_SLOT) {
            out = emitTargets(out, q, pos.attackCache[firstKind + slot][us] & allowed, code,
                              captures);
        }
    }
    return out;
}

} // namespace

MoveEntry* Position::genBishopCaptures(MoveEntry* out) {
    return genSliders(*this, out, BISHOP, 2, true);
}
MoveEntry* Position::genRookCaptures(MoveEntry* out) {
    return genSliders(*this, out, ROOK, 4, true);
}
MoveEntry* Position::genQueenCaptures(MoveEntry* out) {
    return genSliders(*this, out, QUEEN, 6, true);
}
MoveEntry* Position::genBishopQuiets(MoveEntry* out) {
    return genSliders(*this, out, BISHOP, 2, false);
}
MoveEntry* Position::genRookQuiets(MoveEntry* out) {
    return genSliders(*this, out, ROOK, 4, false);
}
MoveEntry* Position::genQueenQuiets(MoveEntry* out) {
    return genSliders(*this, out, QUEEN, 6, false);
}

// --- castling ---

namespace {

// The king taking its own rook, flagged as castling.
Move rookCastleMove(const Position& pos, int side) {
    const int us = pos.sideToMove;
    Move move =
        Move::make(pos.kingSquare(us), pos.castlingRook[us][side], KING + us, KING + us, false);
    move.word |= Move::ROOK_CASTLE_FLAG;
    return move;
}

} // namespace

// Queen-side first. The attack set of the opponent is asked for each side
// whose squares are empty.
MoveEntry* Position::genCastling(MoveEntry* out) {
    const int us = sideToMove;
    if (!castleQueenside[us] && !castleKingside[us]) {
        return out;
    }
    if (chess960) [[unlikely]] {
        for (int side = QUEENSIDE; side >= KINGSIDE; --side)
            if (canRookCastle(side)) {
                out->move.setGenerated(rookCastleMove(*this, side));
                ++out;
            }
        return out;
    }
    const int shift = us == WHITE ? 0 : 56;
    const Square king = us == WHITE ? 3 : 59;
    const int kingCode = KING + us;
    // A right that FEN text gave without its king or rook in place would have
    // makeMove conjure pieces up: such a right is not used.
    if (!(pieces[kingCode] & (Bitboard{1} << king))) {
        return out;
    }
    const Bitboard rooks = pieces[ROOK + us];
    if (castleQueenside[us] && (rooks & (Bitboard{1} << (king + 4))) &&
        (occupied & (QUEENSIDE_EMPTY << shift)) == 0 &&
        (attacksBy(us ^ 1) & (QUEENSIDE_SAFE << shift)) == 0) {
        out = emit(out, king, king + 2, kingCode, kingCode, false);
    }
    if (castleKingside[us] && (rooks & (Bitboard{1} << (king - 3))) &&
        (occupied & (KINGSIDE_EMPTY << shift)) == 0 &&
        (attacksBy(us ^ 1) & (KINGSIDE_SAFE << shift)) == 0) {
        out = emit(out, king, king - 2, kingCode, kingCode, false);
    }
    return out;
}

namespace {

// The squares from a to b on one rank, both included.
Bitboard rankSpan(Square a, Square b) {
    const Square low = a < b ? a : b;
    const Square high = a < b ? b : a;
    return ((Bitboard{2} << high) - 1) & ~((Bitboard{1} << low) - 1);
}

} // namespace

bool Position::canRookCastle(int side) {
    const int us = sideToMove;
    if (!(side == KINGSIDE ? castleKingside[us] : castleQueenside[us])) return false;
    const Square king = kingSquare(us);
    const Square rook = castlingRook[us][side];
    const Bitboard backRank = us == WHITE ? RANK_ONE : RANK_EIGHT;
    if (king == NO_SQUARE || !(squareBit[king] & backRank) ||
        !(pieces[ROOK + us] & squareBit[rook]))
        return false;
    // The rook must stand on the right side of the king.
    if (side == KINGSIDE ? rook > king : rook < king) return false;
    const Square base = us == WHITE ? 0 : 56;
    const Square kingTo = base + (side == KINGSIDE ? 1 : 5);
    const Square rookTo = base + (side == KINGSIDE ? 2 : 4);
    const Bitboard kingPath = rankSpan(king, kingTo);
    const Bitboard crossed =
        (kingPath | rankSpan(rook, rookTo)) & ~squareBit[king] & ~squareBit[rook];
    if (occupied & crossed) return false;
    return (attacksBy(us ^ 1) & kingPath) == 0;
}

Move Position::castlingMove(int side) {
    if (chess960) return canRookCastle(side) ? rookCastleMove(*this, side) : Move{};
    MoveEntry entries[2] = {};
    MoveEntry* const end = genCastling(entries);
    for (MoveEntry* entry = entries; entry != end; ++entry)
        if ((entry->move.to() < entry->move.from()) == (side == KINGSIDE)) return entry->move;
    return Move{};
}

// --- drivers ---

namespace {

MoveEntry* generateCapturesInto(Position& pos, MoveEntry* out) {
    out = pos.genQueenPromotions(out);
    out = pos.genKnightPromotions(out);
    out = pos.genPawnCaptures(out);
    out = pos.genKnightCaptures(out);
    out = pos.genBishopCaptures(out);
    out = pos.genRookCaptures(out);
    out = pos.genQueenCaptures(out);
    out = pos.genKingCaptures(out);
    return pos.genEnPassant(out);
}

// The list has no room check of its own: a position with more moves than
// the capacity must be refused when it is set up.
inline int entriesUsed(const MoveList& list, const MoveEntry* end) {
    const int used = static_cast<int>(end - list.entries);
    assert(used <= MOVE_LIST_CAPACITY);
    return used;
}

} // namespace

MoveEntry* generateAllInto(Position& pos, MoveEntry* out) {
    out = generateCapturesInto(pos, out);
    out = pos.genCastling(out);
    out = pos.genKnightQuiets(out);
    out = pos.genBishopQuiets(out);
    out = pos.genPawnDoubles(out);
    out = pos.genRookQuiets(out);
    out = pos.genQueenQuiets(out);
    out = pos.genPawnPushes(out);
    return pos.genKingQuiets(out);
}

void MoveList::generateCaptures(Position& pos) {
    count = entriesUsed(*this, generateCapturesInto(pos, entries));
    cursor = entries;
}

void MoveList::generateQuiets(Position& pos) {
    MoveEntry* out = entries + count;
    switch (pos.gamePhase) {
    case OPENING:
        out = pos.genCastling(out);
        out = pos.genPawnDoubles(out);
        out = pos.genKnightQuiets(out);
        out = pos.genBishopQuiets(out);
        out = pos.genQueenQuiets(out);
        out = pos.genRookQuiets(out);
        out = pos.genKingQuiets(out);
        out = pos.genPawnPushes(out);
        break;
    case MIDDLEGAME:
        out = pos.genCastling(out);
        out = pos.genKnightQuiets(out);
        out = pos.genBishopQuiets(out);
        out = pos.genRookQuiets(out);
        out = pos.genQueenQuiets(out);
        out = pos.genPawnDoubles(out);
        out = pos.genPawnPushes(out);
        out = pos.genKingQuiets(out);
        break;
    case EARLY_ENDGAME:
        out = pos.genKnightQuiets(out);
        out = pos.genBishopQuiets(out);
        out = pos.genRookQuiets(out);
        out = pos.genQueenQuiets(out);
        out = pos.genPawnDoubles(out);
        out = pos.genPawnPushes(out);
        out = pos.genKingQuiets(out);
        out = pos.genCastling(out);
        break;
    default: // ENDGAME
        out = pos.genPawnPushes(out);
        out = pos.genKingQuiets(out);
        out = pos.genQueenQuiets(out);
        out = pos.genRookQuiets(out);
        out = pos.genKnightQuiets(out);
        out = pos.genBishopQuiets(out);
        out = pos.genPawnDoubles(out);
        out = pos.genCastling(out);
        break;
    }
    count = entriesUsed(*this, out);
}

void MoveList::generateAll(Position& pos) {
    count = entriesUsed(*this, generateAllInto(pos, entries));
    cursor = entries;
}

// Generates the captures, then the quiet moves in the phase's order, then keeps the moves that
// makeMove accepts, in order, each with score 0 (and the captured piece that makeMove filled in).
void MoveList::generateLegal(Position& pos) {
    generateCaptures(pos);
    generateQuiets(pos);
    MoveEntry scratch[MOVE_LIST_CAPACITY];
    const int generated = count;
    for (int i = 0; i < generated; ++i) {
        scratch[i] = entries[i];
    }
    count = 0;
    for (int i = 0; i < generated; ++i) {
        UndoRecord undo;
        if (pos.makeMove(scratch[i].move, undo)) {
            pos.unmakeMove(scratch[i].move, undo);
            entries[count].move = scratch[i].move;
            entries[count].score = 0;
            count += 1;
        }
    }
}

// Bishop and rook promotions are answered as the queen promotion on the same
// squares, since only queen and knight promotions are generated. A move
// given with the wrong capture flag is not legal.
bool Position::isLegalMove(Move move) {
    Move wanted = move;
    if (wanted.isPromotion()) {
        const int type = pieceType(wanted.resultingPiece());
        if (type == BISHOP || type == ROOK) {
            wanted = Move::make(wanted.from(), wanted.to(), wanted.movingPiece(),
                                QUEEN + (wanted.resultingPiece() & 1), wanted.captureFlag());
        }
    }
    MoveList list;
    list.generateAll(*this);
    for (int i = 0; i < list.count; ++i) {
        Move candidate = list.entries[i].move;
        if (!candidate.sameMove(wanted)) {
            continue;
        }
        UndoRecord undo;
        if (makeMove(candidate, undo)) {
            unmakeMove(candidate, undo);
            return true;
        }
    }
    return false;
}

int Position::countLegalMoves() {
    MoveList list;
    list.generateAll(*this);
    int legal = 0;
    for (int i = 0; i < list.count; ++i) {
        Move candidate = list.entries[i].move;
        UndoRecord undo;
        if (makeMove(candidate, undo)) {
            unmakeMove(candidate, undo);
            legal += 1;
        }
    }
    return legal;
}

} // namespace vardel
