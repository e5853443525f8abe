// Standard algebraic move texts (SAN, as in PGN files): written for a line of
// moves from a given board, and read by matching against the legal moves of
// a given board.
//
// Written: piece letter (none for pawns), the origin file, rank or both only
// where another legal move of the same kind of piece reaches the same square,
// "x" for captures (a pawn capture names its file), promotions as "=Q",
// castling as O-O and O-O-O, "+" for check and "#" for mate.
//
// Read:
// Accepted: piece moves with or without disambiguation by file, rank or both
// (Nf3, Nbd2, R1e2, Qh4e1), pawn moves and captures (e4, exd5), castling as
// O-O, O-O-O, 0-0 or 0-0-0, promotions with or without "=" (e8=Q, e8Q,
// exd8=N); trailing check marks and glyphs (+, #, !, ?) are ignored, and so
// are the capture marks "x" and ":" and a "-" between the squares, which
// makes long algebraic texts (Ng1-f3, e2e4) acceptable too. A pawn move to
// the last rank without a piece letter is read as the queen promotion.
//
// The engine generates promotions to queen and knight only, so a promotion
// to rook or bishop finds no move and is reported as illegal.
#pragma once

#include "board/move.h"

#include <string>
#include <string_view>

namespace vardel {

struct Position;

// The moves of a line in SAN, separated by blanks, each written for the board
// the moves before it leave; writing stops at the first move that is not
// legal there. The board is played on and left as it was. For reports, not
// for the search's per-node paths.
std::string sanLine(Position& board, const Move* moves, int count);

enum class SanMatch { LEGAL, ILLEGAL, AMBIGUOUS };

// Finds the one legal move of the board that the text names and
// stores it in move (captured piece not yet filled: makeMove does that).
// ILLEGAL when the text names no legal move or is no move text at all,
// AMBIGUOUS when it fits more than one. The board is left as it was.
SanMatch findSanMove(Position& board, std::string_view text, Move& move);

} // namespace vardel
