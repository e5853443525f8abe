// The one board of the program: pieces as bitboards plus everything derived
// from them that generation, evaluation and search want at hand.
//
// Invariants after a set-up and after every make or unmake: the twelve piece
// sets are disjoint and their unions are occupiedBy and occupied; the rotated
// boards are images of occupied; PieceList holds up to two squares per code
// 2..11 (pawn codes hold -2), the king always in slot 0; pieceCount, material,
// pieceSquareSum and both keys equal their from-scratch values.
//
// The game's board is owned by whichever thread holds positionLock; a search
// works on a copy of its own, which records into a game record of its own.
#pragma once

#include "board/bitboard.h"
#include "board/move.h"
#include "board/parameter_set.h"
#include "board/types.h"

#include <string>
#include <string_view>

namespace vardel {

struct Game;

// checkState values.
inline constexpr int CHECK_UNKNOWN = 0;
inline constexpr int CHECK_YES = 1;
inline constexpr int CHECK_NO = 2;

// PieceList markers.
inline constexpr int EMPTY_SLOT = -1;
inline constexpr int PAWN_SLOT = -2;

inline constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Zobrist keys, drawn once at start-up by initZobristKeys.
extern HashKey zobristPiece[64][PIECE_CODES];
extern HashKey zobristEnPassant[64];
extern HashKey zobristSide;
extern HashKey
    zobristCastle[4]; // White king-side, White queen-side, Black king-side, Black queen-side

inline constexpr int CASTLE_WHITE_KINGSIDE = 0;
inline constexpr int CASTLE_WHITE_QUEENSIDE = 1;
inline constexpr int CASTLE_BLACK_KINGSIDE = 2;
inline constexpr int CASTLE_BLACK_QUEENSIDE = 3;

// Sides of a castling, as the second index of Position::castlingRook.
inline constexpr int KINGSIDE = 0;
inline constexpr int QUEENSIDE = 1;
// The corners, where the castling rooks of standard chess stand.
inline constexpr Square STANDARD_CASTLING_ROOK[2][2] = {{0, 7}, {56, 63}};
inline constexpr Square STANDARD_KING_SQUARE[2] = {3, 59};
inline constexpr Bitboard RANK_ONE = 0x00000000000000FFull;
inline constexpr Bitboard RANK_EIGHT = 0xFF00000000000000ull;

void initZobristKeys();
// The board's start-up tables: bit tables, hash keys, attack tables (in that
// order), filled once by the first call. Any later call returns at once.
void initBoardTables();

struct Position {
    // --- board core (saved and restored as one block by the static exchange) ---
    Bitboard pieces[PIECE_CODES];
    Bitboard occupiedBy[2];
    Bitboard occupied;
    Bitboard occupiedA1H8;
    Bitboard occupiedH1A8;
    Bitboard occupiedRot90;
    Bitboard attackCache[8][2]; // [kind][colour], see fillAttackCache
    int sideToMove;
    int material[2];
    // --- end of board core ---
    const EvalParams* evalParams;
    // The record make and unmake write to: the game's for the game's board,
    // a search's own copy for the board it searches.
    Game* history;
    int PieceList[PIECE_CODES][2];
    int pieceCount[PIECE_CODES];
    int epSquare;
    int checkState;
    int halfmoveClock;
    int castleQueenside[2];
    int castleKingside[2];
    int gamePhase;
    HashKey hashKey;
    HashKey pawnHashKey;
    int pieceSquareSum;
    int moveNumber;
    int hasCastled[2];
    int cachedEval;
    int cachedEvalValid;
    int attackCacheValid[2];
    // Chess960: castling is the king taking its own rook (Move::isRookCastle)
    // and castlingRook names the rook of each right, [colour][KINGSIDE or
    // QUEENSIDE]. In standard chess the rooks are the corners and castling
    // is the king's move by two files.
    int chess960;
    int castlingRook[2][2];

    // Set-up (position.cpp, position_fen.cpp).
    void resetPosition();
    // Reads FEN text leniently; every fault logs "FEN-ParseError" and reading
    // goes on. Places pieces and plain fields only: call recomputeDerived next.
    void readFen(std::string_view fen);
    bool nameCastlingRook(int colour, int file, int (&namedFile)[2][2]);
    void placeCastlingRooks(const int (&namedFile)[2][2]);
    void recomputeDerived();
    void rebuildRotated();
    void computeKeys();
    // pieceSquareSum from scratch with the active evalParams.
    void computePieceSquareSum();
    Square kingSquare(int colour) const { return PieceList[KING + colour][0]; }
    int pieceTotal() const;
    void setSideToMove(int colour);
    void flipSide();

    // Sliding attacks on the current occupancy: one lookup per line.
    Bitboard rookAttacks(Square s) const {
        return fileAttacks[s][(occupiedRot90 >> (8 * (s & 7))) & 0xFF] |
               rankAttacks[s][(occupied >> (8 * (s >> 3))) & 0xFF];
    }
    Bitboard bishopAttacks(Square s) const {
        return diagAttacksH1A8[s][(occupiedH1A8 >> (rotIndexH1A8[s] & ~7)) & 0xFF] |
               diagAttacksA1H8[s][(occupiedA1H8 >> (rotIndexA1H8[s] & ~7)) & 0xFF];
    }

    // Piece helpers used by make and unmake; they keep pieces, occupancy,
    // PieceList, counts, material and pieceSquareSum right, never the keys or
    // the rotated boards.
    void removePiece(int code, Square s);
    void addPiece(int code, Square s);
    void movePiece(int code, Square from, Square to);
    void invalidateCaches() {
        attackCacheValid[WHITE] = 0;
        attackCacheValid[BLACK] = 0;
        cachedEvalValid = 0;
    }

    // Make and unmake (make_move.cpp). makeMove plays a pseudo-legal move,
    // records it in the game history and returns true when it is legal;
    // an illegal move is taken back at once and false returned. It writes the
    // captured piece into the move word.
    bool makeMove(Move& move, UndoRecord& undo);
    // The key makeMove will most likely produce, for loading the table's
    // slot before the move is made: exact for plain moves, captures whose
    // victim is in the move word, and promotions; castling, a change of
    // castling rights, en passant and a double step give another key.
    HashKey keyAfterGuess(Move move) const {
        HashKey key = hashKey ^ zobristSide ^ zobristPiece[move.from()][move.movingPiece()] ^
                      zobristPiece[move.to()][move.resultingPiece()];
        const int victim = move.capturedPiece(); // left over from another move until scored
        if (move.captureFlag() && victim < PIECE_CODES) key ^= zobristPiece[move.to()][victim];
        if (epSquare != NO_SQUARE) key ^= zobristEnPassant[epSquare];
        return key;
    }
    void unmakeMove(const Move& move, const UndoRecord& undo);
    // unmakeMove for a move of the game, whose record may predate a change of
    // the game phase: the piece-square sum is recomputed with the parameter
    // set now active instead of copied back.
    void unmakeGameMove(const Move& move, const UndoRecord& undo);
    bool makeNullMove(UndoRecord& undo);
    void unmakeNullMove(const UndoRecord& undo);

    // Attacks and check (attacks.cpp).
    bool isAttacked(int colour) const; // is the king of colour attacked
    bool inCheck();                    // side to move, cached in checkState
    void fillAttackCache(int colour);
    Bitboard attacksBy(int colour);

    // Generators (move_generation.cpp): each writes moves for the side to
    // move from the given entry on and returns the entry after its last.
    MoveEntry* genQueenPromotions(MoveEntry* out);
    MoveEntry* genKnightPromotions(MoveEntry* out);
    MoveEntry* genPawnCaptures(MoveEntry* out);
    MoveEntry* genKnightCaptures(MoveEntry* out);
    MoveEntry* genBishopCaptures(MoveEntry* out);
    MoveEntry* genRookCaptures(MoveEntry* out);
    MoveEntry* genQueenCaptures(MoveEntry* out);
    MoveEntry* genKingCaptures(MoveEntry* out);
    MoveEntry* genEnPassant(MoveEntry* out);
    MoveEntry* genCastling(MoveEntry* out);
    // Chess960 castling of the side to move on one side (KINGSIDE or
    // QUEENSIDE): the right held, king and rook in place, every square the
    // two cross or reach empty but for themselves, and no square the king
    // stands on, crosses or reaches attacked. Whether the rook shielded its
    // king on the back rank is left to makeMove's check of the new board.
    bool canRookCastle(int side);
    // The castling move of the side to move on that side, if it may castle:
    // king takes rook in Chess960, the king's two-file step otherwise.
    Move castlingMove(int side);
    MoveEntry* genKnightQuiets(MoveEntry* out);
    MoveEntry* genBishopQuiets(MoveEntry* out);
    MoveEntry* genPawnDoubles(MoveEntry* out);
    MoveEntry* genRookQuiets(MoveEntry* out);
    MoveEntry* genQueenQuiets(MoveEntry* out);
    MoveEntry* genPawnPushes(MoveEntry* out);
    MoveEntry* genKingQuiets(MoveEntry* out);
    bool isLegalMove(Move move);
    int countLegalMoves();

    // Becomes a copy of other (a board searched or set up elsewhere) and
    // goes on recording into its own record.
    void copyBoardFrom(const Position& other) {
        Game* const own = history;
        *this = other;
        history = own;
    }

    // Rebuilds every derived field from scratch and compares; debug builds
    // assert it after every make and unmake, the tests call it directly.
    bool isConsistent() const;
};

// An empty board (no pieces, White to move, every castling right, move 1)
// that records into the given record, already pointing at a parameter set so
// that piece helpers never meet a null set. Constant, so that the game's
// board is ready before any code runs.
constexpr Position emptyPosition(Game* history) {
    Position p{};
    p.evalParams = &evalParamSets[OPENING];
    p.history = history;
    for (int code = 0; code < PIECE_CODES; ++code) {
        const int marker = pieceType(code) == PAWN ? PAWN_SLOT : EMPTY_SLOT;
        p.PieceList[code][0] = marker;
        p.PieceList[code][1] = marker;
    }
    p.epSquare = NO_SQUARE;
    p.castleKingside[WHITE] = p.castleKingside[BLACK] = 1;
    p.castleQueenside[WHITE] = p.castleQueenside[BLACK] = 1;
    p.moveNumber = 1;
    for (int colour = WHITE; colour <= BLACK; ++colour)
        for (int side = KINGSIDE; side <= QUEENSIDE; ++side)
            p.castlingRook[colour][side] = STANDARD_CASTLING_ROOK[colour][side];
    return p;
}

// Writes every pseudo-legal move of the side to move, in generateAll's order,
// from out on and returns the entry after the last. The caller provides room.
MoveEntry* generateAllInto(Position& pos, MoveEntry* out);

} // namespace vardel
