// Putting a new game position on the board: the FEN read into the global
// position, the game history emptied, derived data, game phase and the
// evaluation's references brought up to date, and the tables kept or emptied.
// Runs on the protocol thread (or at start-up) under positionLock, after the
// Brain has been stopped.
#pragma once

#include <string_view>

namespace vardel {

// Sets up the position of the FEN text. With keepTables on, the
// transposition table, the pawn table and lastScore (the evaluation state of
// the Brain's worker) carry over; with it off, both tables are emptied and
// lastScore takes the new position's static value.
//
// The FEN reader itself is lenient, but a board the engine cannot search or
// evaluate safely is refused: not exactly one king per colour, more than two
// pieces of one kind other than pawns, more than eight pawns of a colour, a
// pawn on the first or last rank, the side not to move in check, or more
// pseudo-legal moves for either colour than a move list holds. A refusal
// logs one "Illegal position: ..." line, leaves the previous position, game
// history, tables and scores exactly as they were, and returns false.
bool setPosition(std::string_view fen, bool keepTables);

// The start position of a new game: tables emptied, lastScore 0 for both.
void setStartPosition();

// Why the last refused set-up was refused (English, no line end); empty
// when the last set-up was accepted.
const char* setupRefusalReason();

} // namespace vardel
