// The move word, the undo record and the move list.
//
// Move word layout (32 bits):
//   bits  0-5   from            bits 16-19  resultingPiece (promotion piece, else = moving)
//   bits  6-11  to              bits 20-23  capturedPiece (filled by makeMove)
//   bits 12-15  movingPiece     bit  24     captureFlag
//   bit  25     rook castling (Chess960)
// Bits 26-31 are unused and keep whatever a list slot held. Castling is a king
// move by two files, en passant a capture onto the en-passant square, a
// promotion a move whose resulting piece differs from the moving piece.
// In Chess960 castling is written as the king taking its own rook: from is
// the king's square, to the rook's, and bit 25 is set; the king then lands on
// the g- or c-file and the rook on the f- or d-file.
#pragma once

#include "board/types.h"

#include <cstdint>

namespace vardel {

struct Move {
    std::uint32_t word = 0;

    // Two words denote the same move when they agree under this mask: every
    // field but the captured piece and the unused bits.
    static constexpr std::uint32_t SAME_MOVE_MASK = 0x010FFFFF;
    static constexpr std::uint32_t CAPTURE_FLAG = 1u << 24;
    static constexpr std::uint32_t ROOK_CASTLE_FLAG = 1u << 25;
    // The fields a generator writes: the move and its rook-castling bit.
    static constexpr std::uint32_t GENERATED_MASK = SAME_MOVE_MASK | ROOK_CASTLE_FLAG;

    static constexpr Move make(Square from, Square to, int moving, int resulting, bool capture) {
        return Move{static_cast<std::uint32_t>(from) | static_cast<std::uint32_t>(to) << 6 |
                    static_cast<std::uint32_t>(moving) << 12 |
                    static_cast<std::uint32_t>(resulting) << 16 | (capture ? CAPTURE_FLAG : 0u)};
    }

    constexpr Square from() const { return static_cast<Square>(word & 63); }
    constexpr Square to() const { return static_cast<Square>((word >> 6) & 63); }
    constexpr int movingPiece() const { return static_cast<int>((word >> 12) & 15); }
    constexpr int resultingPiece() const { return static_cast<int>((word >> 16) & 15); }
    constexpr int capturedPiece() const { return static_cast<int>((word >> 20) & 15); }
    constexpr bool captureFlag() const { return (word & CAPTURE_FLAG) != 0; }
    constexpr bool isPromotion() const { return resultingPiece() != movingPiece(); }
    constexpr bool isNone() const { return word == 0; }
    constexpr bool isRookCastle() const { return (word & ROOK_CASTLE_FLAG) != 0; }
    // For a rook castling: towards the h-file (lower square numbers) is the
    // king's side.
    constexpr bool isKingsideRookCastle() const { return to() < from(); }

    constexpr void setCapturedPiece(int code) {
        word = (word & ~(15u << 20)) | static_cast<std::uint32_t>(code) << 20;
    }
    constexpr bool sameMove(Move other) const {
        return ((word ^ other.word) & SAME_MOVE_MASK) == 0;
    }
    // Overwrites the fields the generators write and keeps the other bits.
    constexpr void setGenerated(Move generated) {
        word = (word & ~GENERATED_MASK) | (generated.word & GENERATED_MASK);
    }
};
static_assert(sizeof(Move) == 4);

// What makeMove saves for unmakeMove, in this order.
struct UndoRecord {
    int epSquare;
    int checkState;
    int halfmoveClock;
    HashKey hashKey;
    HashKey pawnHashKey;
    int castleQueenside[2];
    int castleKingside[2];
    Bitboard occupiedA1H8;
    Bitboard occupiedH1A8;
    Bitboard occupiedRot90;
    // The piece-square sum before the move: unmake copies it back instead of
    // subtracting the move's table values again.
    int pieceSquareSum;
};

struct Position;

struct MoveEntry {
    Move move;
    int score;
};

inline constexpr int MOVE_LIST_CAPACITY = 180;

// A caller-owned list of pseudo-legal moves. The generators write only the
// move fields of the entries (the other bits and the scores keep what they held).
struct MoveList {
    Move hint;
    MoveEntry entries[MOVE_LIST_CAPACITY];
    int count = 0;
    MoveEntry* cursor = entries;

    // Promotions, captures and en-passant captures from the first entry;
    // sets count and cursor.
    void generateCaptures(Position& pos);
    // Appends the quiet moves in the order of the position's game phase.
    void generateQuiets(Position& pos);
    // Captures then every quiet move in the fixed order; sets count and cursor.
    void generateAll(Position& pos);
    // Only the legal moves, in generation order, each with score 0.
    void generateLegal(Position& pos);
};

} // namespace vardel
