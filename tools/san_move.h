// Standard algebraic move texts (SAN, as in PGN files) matched against the
// legal moves of the global position.
//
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

#include <string_view>

namespace vardel {

enum class SanMatch { LEGAL, ILLEGAL, AMBIGUOUS };

// Finds the one legal move of the global position that the text names and
// stores it in move (captured piece not yet filled: makeMove does that).
// ILLEGAL when the text names no legal move or is no move text at all,
// AMBIGUOUS when it fits more than one. The position is left as it was.
SanMatch findSanMove(std::string_view text, Move& move);

} // namespace vardel
