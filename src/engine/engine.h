// What the program has once, owned by the engine layer: the transposition
// table the searches share, the three clocks a conversation chooses from,
// the opening book and the Brain (the search thread with its worker, whose
// evaluation state is the engine's). The game's board and record (board
// layer) and positionLock belong with them. The conversations and the
// engine's turn reach them here; the evaluation and the search never do:
// a search works only on the worker and the table it is given.
#pragma once

#include "notation/opening_book.h"
#include "search/brain.h"
#include "search/time_control.h"
#include "search/transposition_table.h"

namespace vardel {

extern TranspositionTable transpositionTable;
extern MoveTimeControl moveTimeControl;
extern InfiniteTimeControl infiniteTimeControl;
extern TimeManager timeManager;
extern OpeningBook openingBook;
extern Brain brain;

} // namespace vardel
