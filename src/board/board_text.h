// The board as text for the log file and the evaluation report: a diagram of
// a board, a bitboard as a grid of digits, and the piece lists.
// Lines end in CR LF. Not for per-node use: these build strings.
#pragma once

#include "board/types.h"

#include <string>

namespace vardel {

struct Position;

// Eight lines, rank 8 first, each square from the a-file to the h-file as its
// FEN letter or "." followed by one space.
std::string boardText(const Position& pos);

// The diagram, then "Next to move: White" or "... Black", "(check)" when the
// side to move is in check, and an empty line.
void logBoard(Position& pos);

// Eight lines of "1" and "0", rank 8 first and the a-file first, then an
// empty line.
void logBitboard(Bitboard b);

// "Felder:" and one line "<code> : <slot 0>, <slot 1>" for each code 2..11.
void logPieceLists(const Position& pos);

} // namespace vardel
