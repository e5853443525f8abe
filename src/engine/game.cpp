// The game history.
#include "engine/game.h"

namespace vardel {

Game game;

} // namespace vardel
