// Making and unmaking moves on a board, incrementally, plus the
// null move of the search.
//
// Every bit operation on the piece sets is an exclusive or, so that make and
// unmake are exact inverses even for moves that do not fit the board (a
// castling right without its rook, an en-passant square from FEN text with no
// pawn behind it): whatever such a move does is undone bit for bit.
#include "board/game.h"
#include "board/parameter_set.h"
#include "board/position.h"

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>

namespace vardel {

namespace {

constexpr int castleKeyIndex(int colour, bool queenside) {
    return 2 * colour + (queenside ? 1 : 0);
}

// Bit of a square in each rotated layout (see bitboard.h), from the same
// formulas as the rotation index tables.
struct RotatedBits {
    Bitboard rot90[64];
    Bitboard h1a8[64];
    Bitboard a1h8[64];
};

constexpr RotatedBits makeRotatedBits() {
    RotatedBits bits{};
    for (int s = 0; s < 64; ++s) {
        const int rank = s >> 3;
        const int file = s & 7;
        bits.rot90[s] = Bitboard{1} << (8 * file + rank);
        bits.h1a8[s] = Bitboard{1} << (8 * ((rank - file + 8) % 8) + file);
        bits.a1h8[s] = Bitboard{1} << (8 * ((file + rank + 1) % 8) + file);
    }
    return bits;
}

constexpr RotatedBits rotatedBits = makeRotatedBits();
static_assert(rotatedBits.rot90[1] == Bitboard{1} << 8); // g1: file index 1, rank 0
static_assert(rotatedBits.h1a8[0] == Bitboard{1} << 0);  // h1 opens the long diagonal
static_assert(rotatedBits.a1h8[7] == Bitboard{1} << 7);  // a1 opens the long diagonal
static_assert(rotatedBits.a1h8[56] == Bitboard{1} << 0); // h8 ends it at file index 0

// The whole line (rank, file or diagonal) through two distinct squares that
// share one, else empty. Lets the legality test skip the slider lookup when
// no enemy slider stands on the line that a move may have opened.
struct Lines {
    Bitboard through[64][64];
};

constexpr Lines makeLines() {
    Lines lines{};
    const int steps[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}}; // rank, file index
    for (int a = 0; a < 64; ++a) {
        for (const auto& step : steps) {
            Bitboard line = 0;
            for (int sign = -1; sign <= 1; sign += 2) {
                int rank = a >> 3;
                int file = a & 7;
                while (rank >= 0 && rank < 8 && file >= 0 && file < 8) {
                    line |= Bitboard{1} << (8 * rank + file);
                    rank += sign * step[0];
                    file += sign * step[1];
                }
            }
            for (Bitboard rest = line & ~(Bitboard{1} << a); rest; rest &= rest - 1) {
                lines.through[a][std::countr_zero(rest)] = line;
            }
        }
    }
    return lines;
}

constexpr Lines lines = makeLines();
static_assert(lines.through[3][59] == 0x0808080808080808ull); // e1-e8: the e-file
static_assert(lines.through[7][56] == 0x0102040810204080ull); // a1-h8 diagonal
static_assert(lines.through[0][10] == 0);                     // h1 and f2 share no line

// The four castling rights travel between the position and the record as one
// 16-byte block, read and written with the same width both ways. Restored
// field by field, they would sit in the store buffer as pieces while the next
// makeMove reads them as one block: the processor cannot forward such a load
// from the pending stores and stalls on it, once per move.
constexpr std::size_t CASTLE_RIGHTS_BYTES = 4 * sizeof(int);
static_assert(offsetof(Position, castleKingside) ==
              offsetof(Position, castleQueenside) + 2 * sizeof(int));
static_assert(offsetof(UndoRecord, castleKingside) ==
              offsetof(UndoRecord, castleQueenside) + 2 * sizeof(int));

inline void saveCastleRights(const Position& p, UndoRecord& undo) {
    std::memcpy(reinterpret_cast<char*>(&undo) + offsetof(UndoRecord, castleQueenside),
                reinterpret_cast<const char*>(&p) + offsetof(Position, castleQueenside),
                CASTLE_RIGHTS_BYTES);
}

inline void restoreCastleRights(Position& p, const UndoRecord& undo) {
    std::memcpy(reinterpret_cast<char*>(&p) + offsetof(Position, castleQueenside),
                reinterpret_cast<const char*>(&undo) + offsetof(UndoRecord, castleQueenside),
                CASTLE_RIGHTS_BYTES);
}

} // namespace

namespace {

// The piece-list rules of the board: a removed square leaves -1 behind, an
// added square takes the first -1 slot. Pawn codes hold -2 in both slots and
// are never touched: the helpers below skip their lists, on which every list
// operation would be a no-op anyway.
inline void listRemove(int* slots, Square s) {
    if (slots[0] == s) {
        slots[0] = EMPTY_SLOT;
    } else if (slots[1] == s) {
        slots[1] = EMPTY_SLOT;
    }
}

inline void listAdd(int* slots, Square s) {
    if (slots[0] == EMPTY_SLOT) {
        slots[0] = s;
    } else if (slots[1] == EMPTY_SLOT) {
        slots[1] = s;
    }
}

// Removing from, then adding to, in one step: a piece in slot 1 moves to
// slot 0 when slot 0 is free.
inline void listRelocate(int* slots, Square from, Square to) {
    if (slots[0] == from) {
        slots[0] = to;
    } else if (slots[1] == from) {
        if (slots[0] == EMPTY_SLOT) {
            slots[0] = to;
            slots[1] = EMPTY_SLOT;
        } else {
            slots[1] = to;
        }
    } else {
        listAdd(slots, to);
    }
}

// Each helper flips the square in the code's set and in the occupancy sets.
// The colour is the code's own (code & 1); make and unmake pass it as a
// constant.
template <int C, bool Sum = true> inline void removeFrom(Position& p, int code, Square s) {
    const Bitboard bit = Bitboard{1} << s;
    p.pieces[code] ^= bit;
    p.occupiedBy[C] ^= bit;
    p.occupied ^= bit;
    if (code > BLACK_PAWN) listRemove(p.PieceList[code], s);
    p.pieceCount[code] -= 1;
    p.material[C] -= PIECE_VALUE[code];
    if constexpr (Sum) p.pieceSquareSum -= p.evalParams->pieceSquare[code][s];
}

template <int C, bool Sum = true> inline void addTo(Position& p, int code, Square s) {
    const Bitboard bit = Bitboard{1} << s;
    p.pieces[code] ^= bit;
    p.occupiedBy[C] ^= bit;
    p.occupied ^= bit;
    if (code > BLACK_PAWN) listAdd(p.PieceList[code], s);
    p.pieceCount[code] += 1;
    p.material[C] += PIECE_VALUE[code];
    if constexpr (Sum) p.pieceSquareSum += p.evalParams->pieceSquare[code][s];
}

// removeFrom(from) followed by addTo(to) for the same code.
template <int C, bool Sum = true>
inline void relocate(Position& p, int code, Square from, Square to) {
    const Bitboard bits = (Bitboard{1} << from) | (Bitboard{1} << to);
    p.pieces[code] ^= bits;
    p.occupiedBy[C] ^= bits;
    p.occupied ^= bits;
    if (code > BLACK_PAWN) listRelocate(p.PieceList[code], from, to);
    if constexpr (Sum) {
        const int* values = p.evalParams->pieceSquare[code];
        p.pieceSquareSum += values[to] - values[from];
    }
}

// The rook of a castling move: sets, the list slot holding from, the sum.
template <int C, bool Sum = true> inline void slide(Position& p, int code, Square from, Square to) {
    const Bitboard bits = (Bitboard{1} << from) | (Bitboard{1} << to);
    p.pieces[code] ^= bits;
    p.occupiedBy[C] ^= bits;
    p.occupied ^= bits;
    int* slots = p.PieceList[code];
    if (slots[0] == from) {
        slots[0] = to;
    } else if (slots[1] == from) {
        slots[1] = to;
    }
    if constexpr (Sum) {
        const int* values = p.evalParams->pieceSquare[code];
        p.pieceSquareSum += values[to] - values[from];
    }
}

} // namespace

void Position::removePiece(int code, Square s) {
    (code & 1) == WHITE ? removeFrom<WHITE>(*this, code, s) : removeFrom<BLACK>(*this, code, s);
}
void Position::addPiece(int code, Square s) {
    (code & 1) == WHITE ? addTo<WHITE>(*this, code, s) : addTo<BLACK>(*this, code, s);
}
void Position::movePiece(int code, Square from, Square to) {
    (code & 1) == WHITE ? slide<WHITE>(*this, code, from, to) : slide<BLACK>(*this, code, from, to);
}

namespace {

// A square that is a corner of colour C drops C's castling right on that
// side, if it still stands, from the position and from the key.
template <int C> inline void dropCornerRight(Position& p, Square square, HashKey& key) {
    constexpr Square kingsideCorner = C == WHITE ? 0 : 56;
    constexpr Square queensideCorner = C == WHITE ? 7 : 63;
    if (square == kingsideCorner && p.castleKingside[C]) {
        p.castleKingside[C] = 0;
        key ^= zobristCastle[castleKeyIndex(C, false)];
    } else if (square == queensideCorner && p.castleQueenside[C]) {
        p.castleQueenside[C] = 0;
        key ^= zobristCastle[castleKeyIndex(C, true)];
    }
}

// The Chess960 form: the square of a castling rook of colour C drops that
// right.
template <int C> inline void dropRookRight(Position& p, Square square, HashKey& key) {
    if (!p.chess960) {
        dropCornerRight<C>(p, square, key);
    } else if (square == p.castlingRook[C][KINGSIDE] && p.castleKingside[C]) {
        p.castleKingside[C] = 0;
        key ^= zobristCastle[castleKeyIndex(C, false)];
    } else if (square == p.castlingRook[C][QUEENSIDE] && p.castleQueenside[C]) {
        p.castleQueenside[C] = 0;
        key ^= zobristCastle[castleKeyIndex(C, true)];
    }
}

// King and rook of a Chess960 castling of colour C, both moved at once with
// exclusive ors of their from- and to-squares (either may stay where it is,
// and either may land where the other stood). Keys and rotated boards only
// when Full is set: unmake copies those back.
template <int C, bool Full>
inline void castleRook(Position& p, Square kingFrom, Square kingTo, Square rookFrom, Square rookTo,
                       HashKey& key) {
    constexpr int king = KING + C;
    constexpr int rook = ROOK + C;
    const Bitboard kingBits = squareBit[kingFrom] ^ squareBit[kingTo];
    const Bitboard rookBits = squareBit[rookFrom] ^ squareBit[rookTo];
    p.pieces[king] ^= kingBits;
    p.pieces[rook] ^= rookBits;
    p.occupiedBy[C] ^= kingBits ^ rookBits;
    p.occupied ^= kingBits ^ rookBits;
    // One king a side: its list is the one square.
    p.PieceList[king][0] = kingTo;
    p.PieceList[king][1] = EMPTY_SLOT;
    int* slots = p.PieceList[rook];
    if (slots[0] == rookFrom) {
        slots[0] = rookTo;
    } else if (slots[1] == rookFrom) {
        slots[1] = rookTo;
    }
    if constexpr (Full) {
        const int* kingValues = p.evalParams->pieceSquare[king];
        const int* rookValues = p.evalParams->pieceSquare[rook];
        p.pieceSquareSum +=
            kingValues[kingTo] - kingValues[kingFrom] + rookValues[rookTo] - rookValues[rookFrom];
        key ^= zobristPiece[kingFrom][king] ^ zobristPiece[kingTo][king] ^
               zobristPiece[rookFrom][rook] ^ zobristPiece[rookTo][rook];
        const Square squares[4] = {kingFrom, kingTo, rookFrom, rookTo};
        for (const Square s : squares) {
            p.occupiedRot90 ^= rotatedBits.rot90[s];
            p.occupiedH1A8 ^= rotatedBits.h1a8[s];
            p.occupiedA1H8 ^= rotatedBits.a1h8[s];
        }
    }
}

// Where king and rook of a Chess960 castling land: g and f on the king's
// side, c and d on the queen's.
template <int C> constexpr Square castledKingSquare(bool kingside) {
    return (C == WHITE ? 0 : 56) + (kingside ? 1 : 5);
}
template <int C> constexpr Square castledRookSquare(bool kingside) {
    return (C == WHITE ? 0 : 56) + (kingside ? 2 : 4);
}

// The end of every unmake: what the record copies back, the clocks, the side
// and the history entry (dropped last, like the record in makeMove).
template <int Us> inline void restoreFromRecord(Position& p, const UndoRecord& undo) {
    restoreCastleRights(p, undo);
    p.halfmoveClock = undo.halfmoveClock;
    p.invalidateCaches();

    if constexpr (Us == BLACK) {
        p.moveNumber -= 1;
    }
    p.sideToMove ^= 1;

    p.hashKey = undo.hashKey;
    p.pawnHashKey = undo.pawnHashKey;
    p.occupiedA1H8 = undo.occupiedA1H8;
    p.occupiedH1A8 = undo.occupiedH1A8;
    p.occupiedRot90 = undo.occupiedRot90;
    p.pieceSquareSum = undo.pieceSquareSum;
    p.history->dropLast();
}

// Step 1 of makeMove: know the check state, save what unmake copies back.
inline void saveUndo(Position& p, UndoRecord& undo) {
    if (p.checkState == CHECK_UNKNOWN) {
        p.inCheck();
    }
    undo.epSquare = p.epSquare;
    undo.checkState = p.checkState;
    undo.halfmoveClock = p.halfmoveClock;
    undo.hashKey = p.hashKey;
    undo.pawnHashKey = p.pawnHashKey;
    saveCastleRights(p, undo);
    undo.occupiedA1H8 = p.occupiedA1H8;
    undo.occupiedH1A8 = p.occupiedH1A8;
    undo.occupiedRot90 = p.occupiedRot90;
    undo.pieceSquareSum = p.pieceSquareSum;
}

template <int Us>
[[gnu::noinline]] void unmakeRookCastleAs(Position& p, const Move& move, const UndoRecord& undo) {
    constexpr int us = Us;
    const bool kingside = move.isKingsideRookCastle();
    p.epSquare = undo.epSquare;
    p.checkState = undo.checkState;
    HashKey unused = 0;
    castleRook<us, false>(p, castledKingSquare<us>(kingside), move.from(),
                          castledRookSquare<us>(kingside), move.to(), unused);
    p.hasCastled[us] = 0;
    restoreFromRecord<us>(p, undo);
}

// Chess960 castling, kept out of line so that only the king moves of
// standard chess pay one test of the move word for it; makeMove has saved
// the record and cleared the en-passant square. The king (on from) takes its rook
// (on to); both land on their castled squares, the king's rights go, and the
// new board's full attack test decides legality, which also refuses a
// castling whose rook shielded its king on the back rank.
template <int Us>
[[gnu::noinline]] bool makeRookCastleAs(Position& p, Move& move, UndoRecord& undo, int savedEp) {
    constexpr int us = Us;
    const bool kingside = move.isKingsideRookCastle();
    HashKey key = p.hashKey;
    castleRook<us, true>(p, move.from(), castledKingSquare<us>(kingside), move.to(),
                         castledRookSquare<us>(kingside), key);
    p.hasCastled[us] = 1;
    if (p.castleKingside[us]) {
        p.castleKingside[us] = 0;
        key ^= zobristCastle[castleKeyIndex(us, false)];
    }
    if (p.castleQueenside[us]) {
        p.castleQueenside[us] = 0;
        key ^= zobristCastle[castleKeyIndex(us, true)];
    }
    p.invalidateCaches();
    p.halfmoveClock += 1;
    if constexpr (us == BLACK) {
        p.moveNumber += 1;
    }
    if (savedEp != NO_SQUARE) {
        key ^= zobristEnPassant[savedEp];
    }
    p.sideToMove ^= 1;
    key ^= zobristSide;
    p.hashKey = key;
    const bool legal = !p.isAttacked(us);
    p.history->record(move, key);
    if (!legal) {
        unmakeRookCastleAs<Us>(p, move, undo);
        return false;
    }
    p.checkState = CHECK_UNKNOWN;
#ifdef VARDEL_CHECKS
    assert(p.isConsistent());
#endif
    return true;
}

// Make and unmake for one colour: the mover's colour is a constant, so the
// corners, the en-passant offset and the colour's fields are fixed addresses.
template <int Us> bool makeMoveAs(Position& p, Move& move, UndoRecord& undo);
// Checked = false leaves out the consistency check of checked builds, for a
// caller that mends the piece-square sum afterwards.
template <int Us, bool Checked = true>
void unmakeMoveAs(Position& p, const Move& move, const UndoRecord& undo);

// Plays a pseudo-legal move (see position.h). Steps:
//  1. know and save the check state, save what unmake copies back;
//  2. castling rights, the castling rook, the en-passant square by piece type;
//  3. the capture, en passant included;
//  4. the piece itself (a promotion swaps the pawn for the new piece);
//  5. clocks, keys, side, history;
//  6. legality: a full attack test only when it can be needed.
template <int Us> inline bool makeMoveAs(Position& p, Move& move, UndoRecord& undo) {
    constexpr int us = Us;
    constexpr int them = Us ^ 1;
    saveUndo(p, undo);

    const Square from = move.from();
    const Square to = move.to();
    const int moving = move.movingPiece();
    const int resulting = move.resultingPiece();
    const int savedEp = p.epSquare;
    bool isEnPassant = false;
    HashKey key = p.hashKey;

    p.epSquare = NO_SQUARE;

    switch (pieceType(moving)) {
    case ROOK: {
        // Decided by the square alone: a rook of ours leaving our corner
        // (in Chess960, the square of a castling rook).
        dropRookRight<us>(p, from, key);
        break;
    }
    case KING: {
        if (move.isRookCastle()) [[unlikely]] {
            return makeRookCastleAs<Us>(p, move, undo, savedEp);
        }
        const int delta = to - from;
        if (delta == -2 || delta == 2) {
            const Square rookFrom = delta == -2 ? from - 3 : from + 4;
            const Square rookTo = delta == -2 ? from - 1 : from + 1;
            constexpr int rook = ROOK + us;
            slide<us>(p, rook, rookFrom, rookTo);
            key ^= zobristPiece[rookFrom][rook] ^ zobristPiece[rookTo][rook];
            p.occupiedRot90 ^= rotatedBits.rot90[rookFrom] ^ rotatedBits.rot90[rookTo];
            p.occupiedH1A8 ^= rotatedBits.h1a8[rookFrom] ^ rotatedBits.h1a8[rookTo];
            p.occupiedA1H8 ^= rotatedBits.a1h8[rookFrom] ^ rotatedBits.a1h8[rookTo];
            p.hasCastled[us] = 1;
        }
        if (p.castleKingside[us]) {
            p.castleKingside[us] = 0;
            key ^= zobristCastle[castleKeyIndex(us, false)];
        }
        if (p.castleQueenside[us]) {
            p.castleQueenside[us] = 0;
            key ^= zobristCastle[castleKeyIndex(us, true)];
        }
        break;
    }
    case PAWN:
        if (to - from == 16 || to - from == -16) {
            // The skipped square, whether or not an enemy pawn could take there.
            p.epSquare = (from + to) / 2;
        }
        p.halfmoveClock = -1;
        break;
    default:
        break;
    }

    if (move.captureFlag()) {
        p.halfmoveClock = -1;
        if (to == savedEp) {
            // En passant: the captured pawn stands behind the target square.
            isEnPassant = true;
            constexpr int pawn = PAWN + them;
            const Square victim = us == WHITE ? to - 8 : to + 8;
            move.setCapturedPiece(pawn);
            removeFrom<them>(p, pawn, victim);
            key ^= zobristPiece[victim][pawn];
            p.pawnHashKey ^= zobristPiece[victim][pawn];
            p.occupiedRot90 &= ~rotatedBits.rot90[victim];
            p.occupiedH1A8 &= ~rotatedBits.h1a8[victim];
            p.occupiedA1H8 &= ~rotatedBits.a1h8[victim];
        } else {
            // Knight, bishop, rook, queen, else a pawn. The piece sets are
            // asked rather than the piece lists, which agree with them as long
            // as no side has three pieces of one code and stay right beyond.
            const Bitboard target = Bitboard{1} << to;
            int captured = PAWN + them;
            for (int type : {KNIGHT, BISHOP, ROOK, QUEEN}) {
                if (p.pieces[type + them] & target) {
                    captured = type + them;
                    break;
                }
            }
            move.setCapturedPiece(captured);
            removeFrom<them>(p, captured, to);
            key ^= zobristPiece[to][captured];
            if (pieceType(captured) == PAWN) {
                p.pawnHashKey ^= zobristPiece[to][captured];
            } else if (pieceType(captured) == ROOK) {
                // A rook taken on its corner takes its castling right along.
                dropRookRight<them>(p, to, key);
            }
            // The target square stays occupied in the rotated boards.
        }
    }

    // The piece itself: off the from-square, the resulting piece onto the
    // target. Removing then adding keeps the piece-list rule (the first free
    // slot is taken), which may move a piece from slot 1 to slot 0.
    if (moving == resulting) {
        relocate<us>(p, moving, from, to);
    } else {
        removeFrom<us>(p, moving, from);
        addTo<us>(p, resulting, to);
    }
    key ^= zobristPiece[from][moving] ^ zobristPiece[to][resulting];
    if (moving <= BLACK_PAWN) {
        p.pawnHashKey ^= zobristPiece[from][moving];
        if (resulting <= BLACK_PAWN) {
            p.pawnHashKey ^= zobristPiece[to][resulting];
        }
    }
    p.occupiedRot90 = (p.occupiedRot90 & ~rotatedBits.rot90[from]) | rotatedBits.rot90[to];
    p.occupiedH1A8 = (p.occupiedH1A8 & ~rotatedBits.h1a8[from]) | rotatedBits.h1a8[to];
    p.occupiedA1H8 = (p.occupiedA1H8 & ~rotatedBits.a1h8[from]) | rotatedBits.a1h8[to];

    p.invalidateCaches();
    p.halfmoveClock += 1;
    if constexpr (us == BLACK) {
        p.moveNumber += 1;
    }
    if (savedEp != NO_SQUARE) {
        key ^= zobristEnPassant[savedEp];
    }
    if (p.epSquare != NO_SQUARE) {
        key ^= zobristEnPassant[p.epSquare];
    }
    // The side flip (as flipSide does it).
    p.sideToMove ^= 1;
    key ^= zobristSide;
    p.hashKey = key;

    // Legality. Not in check and not moving the king, only the line through
    // the king and the from-square can have opened onto our king, and only if
    // an enemy slider of the right kind stands on it (the king was not in
    // check, so a slider on its other lines still does not reach it). An en-passant capture also
    // empties the captured pawn's square (possibly opening a rank), so it gets
    // the full test.
    bool legal;
    if (undo.checkState == CHECK_YES || pieceType(moving) == KING || isEnPassant) {
        legal = !p.isAttacked(us);
    } else {
        const Square king = p.kingSquare(us);
        const Bitboard line = king == NO_SQUARE ? 0 : lines.through[king][from];
        if (line == 0) {
            legal = true;
        } else if (((king ^ from) & 7) == 0 || ((king ^ from) >> 3) == 0) {
            const Bitboard sliders = p.pieces[ROOK + them] | p.pieces[QUEEN + them];
            legal = (line & sliders) == 0 || (p.rookAttacks(king) & sliders) == 0;
        } else {
            const Bitboard sliders = p.pieces[BISHOP + them] | p.pieces[QUEEN + them];
            legal = (line & sliders) == 0 || (p.bishopAttacks(king) & sliders) == 0;
        }
    }

    // The record is written last: a store through it could otherwise make
    // the compiler read the board's fields again.
    p.history->record(move, key);
    if (!legal) {
        unmakeMoveAs<Us>(p, move, undo);
        return false;
    }
    p.checkState = CHECK_UNKNOWN;
#ifdef VARDEL_CHECKS
    assert(p.isConsistent());
#endif
    return true;
}

// Takes back the move that makeMove made with this word and record. Keys,
// rotated boards and the piece-square sum are copied back, never recomputed.
template <int Us, bool Checked>
inline void unmakeMoveAs(Position& p, const Move& move, const UndoRecord& undo) {
    constexpr int us = Us;
    p.epSquare = undo.epSquare;
    p.checkState = undo.checkState;

    const Square from = move.from();
    const Square to = move.to();
    const int moving = move.movingPiece();

    const int resulting = move.resultingPiece();
    if (resulting == moving) {
        relocate<us, false>(p, moving, to, from);
    } else {
        removeFrom<us, false>(p, resulting, to);
        addTo<us, false>(p, moving, from);
    }

    if (moving == KING + us) {
        if (move.isRookCastle()) [[unlikely]] {
            // The king's plain step back above is taken back again; the
            // castling has its own way back.
            relocate<us, false>(p, moving, from, to);
            unmakeRookCastleAs<Us>(p, move, undo);
            return;
        }
        const int delta = to - from;
        if (delta == -2) {
            slide<us, false>(p, ROOK + us, from - 1, from - 3);
            p.hasCastled[us] = 0;
        } else if (delta == 2) {
            slide<us, false>(p, ROOK + us, from + 1, from + 4);
            p.hasCastled[us] = 0;
        }
    }

    if (move.captureFlag()) {
        Square square = to;
        if (to == undo.epSquare) {
            square = us == WHITE ? to - 8 : to + 8;
        }
        addTo<Us ^ 1, false>(p, move.capturedPiece(), square);
    }

    restoreFromRecord<us>(p, undo);
#ifdef VARDEL_CHECKS
    if constexpr (Checked) assert(p.isConsistent());
#endif
}

} // namespace

bool Position::makeMove(Move& move, UndoRecord& undo) {
    return (move.movingPiece() & 1) == WHITE ? makeMoveAs<WHITE>(*this, move, undo)
                                             : makeMoveAs<BLACK>(*this, move, undo);
}

[[gnu::flatten]] void Position::unmakeMove(const Move& move, const UndoRecord& undo) {
    if ((move.movingPiece() & 1) == WHITE) {
        unmakeMoveAs<WHITE>(*this, move, undo);
    } else {
        unmakeMoveAs<BLACK>(*this, move, undo);
    }
}

void Position::unmakeGameMove(const Move& move, const UndoRecord& undo) {
    if ((move.movingPiece() & 1) == WHITE) {
        unmakeMoveAs<WHITE, false>(*this, move, undo);
    } else {
        unmakeMoveAs<BLACK, false>(*this, move, undo);
    }
    computePieceSquareSum();
#ifdef VARDEL_CHECKS
    assert(isConsistent());
#endif
}

// Passes the turn. No history entry; the attack caches and the check state
// stay, since no piece moves.
bool Position::makeNullMove(UndoRecord& undo) {
    undo.epSquare = epSquare;
    undo.hashKey = hashKey;
    flipSide();
    if (epSquare != NO_SQUARE) {
        hashKey ^= zobristEnPassant[epSquare];
        epSquare = NO_SQUARE;
    }
    cachedEvalValid = 0;
    return true;
}

void Position::unmakeNullMove(const UndoRecord& undo) {
    sideToMove ^= 1;
    hashKey = undo.hashKey;
    epSquare = undo.epSquare;
    cachedEvalValid = 0;
}

} // namespace vardel
