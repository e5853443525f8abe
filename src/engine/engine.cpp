// The engine's one-of-a-kind objects.
#include "engine/engine.h"

namespace vardel {

Game game;
constinit Position position = emptyPosition(&game);
Mutex positionLock;

TranspositionTable transpositionTable;
constinit MoveTimeControl moveTimeControl;
constinit InfiniteTimeControl infiniteTimeControl;
constinit TimeManager timeManager;
OpeningBook openingBook;
// Constructed after the table (same file, earlier definition); it starts
// with the time manager as its clock.
Brain brain(transpositionTable, timeManager);

} // namespace vardel
