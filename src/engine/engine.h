// What the program has once, owned by the engine layer: the game's record
// and board, the lock that guards them, the transposition table the
// searches share, the three clocks a conversation chooses from, the opening
// book and the Brain (the search thread with its worker, whose evaluation
// state is the engine's). The conversations and the engine's turn reach
// them here; the lower layers never do: the board functions, the
// evaluation and the search work only on the board, worker and table they
// are given.
#pragma once

#include "board/game.h"
#include "board/position.h"
#include "notation/opening_book.h"
#include "platform/mutex.h"
#include "search/brain.h"
#include "search/time_control.h"
#include "search/transposition_table.h"

namespace vardel {

// The game's moves, and the board they led to, which records into it.
extern Game game;
extern Position position;
// Guards the game's board and record between the protocol thread and the
// search thread: the protocol thread holds it for set-ups, the GUI's moves
// and the commands that read the board; the search thread holds it for a
// whole turn, from the copy its worker searches to the move played.
extern Mutex positionLock;

extern TranspositionTable transpositionTable;
extern MoveTimeControl moveTimeControl;
extern InfiniteTimeControl infiniteTimeControl;
extern TimeManager timeManager;
extern OpeningBook openingBook;
extern Brain brain;

} // namespace vardel
