// Moves as text: coordinate notation for the GUI protocols (e2e4, e7e8q,
// castling as the king's move e1g1) and long notation for diagnostics and the
// log (Pe2-e4, pe4xd3, Pe7-e8Q, Ke1-g1). These run on protocol and reporting
// paths only, never per search node.
#pragma once

#include "board/move.h"
#include "board/types.h"

#include <string>
#include <string_view>

namespace vardel {

struct Position;

// Piece letters indexed by piece code: white upper case, black lower case.
inline constexpr const char* PIECE_LETTERS = "PpNnBbQqKkRr";

// The two characters of a square, file letter then rank digit ("e4").
std::string squareText(Square s);

// From, to and, for a promotion, the lower-case letter of the new piece's type.
std::string coordinateText(Move move);

// Piece letter, from, "x" or "-", to and, for a promotion, the new piece's
// letter in its own colour.
// "O-O" or "O-O-O" for a Chess960 castling (Move::isRookCastle).
std::string castlingText(Move move);

std::string longText(Move move);

// True when the text has the shape of a coordinate move; looks at no board.
bool isCoordinateText(std::string_view text);

// Fills from, to, moving and resulting piece and the capture flag of move from
// coordinate text, read against the board pos.
// The other bits of the move word keep what they held. Bad text logs a line
// and gives false; a from-square without a piece of the side to move gives
// false silently. Legality is left to the caller.
bool parseCoordinateMove(const Position& pos, std::string_view text, Move& move);

} // namespace vardel
