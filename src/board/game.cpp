// The game history.
//
// The history has room for GAME_CAPACITY entries, game moves and search path
// together. Should a very long game plus a deep search go beyond it, count
// keeps rising and falling in step with make and unmake so that the board and
// the history never disagree, but entries beyond the capacity are not
// written; readers treat them as absent (no repetition found there, no move,
// no take-back).
#include "board/game.h"

#include "board/position.h"

namespace vardel {

void Game::storeUndo(const UndoRecord& undo) {
    if (count > 0 && count <= GAME_CAPACITY) {
        entries[count - 1].undo = undo;
    }
}

Move Game::moveAt(int k) const {
    const int index = count - 1 - k;
    if (index < 0 || index >= GAME_CAPACITY) {
        return Move{};
    }
    return entries[index].move;
}

// Unmakes the newest entry's move with its stored record, which also drops
// the entry. Only for moves played on the game (storeUndo was called).
void Game::takeBack(Position& pos) {
    if (count <= 0 || count > GAME_CAPACITY) {
        return;
    }
    const GameEntry& newest = entries[count - 1];
    const Move move = newest.move;
    const UndoRecord undo = newest.undo;
    pos.unmakeGameMove(move, undo);
}

// How often the current position has occurred since the last capture or pawn
// move, itself included. Only every second entry can hold the same side to
// move; entry count - 1 is the current position itself.
int Game::repetitionCount(const Position& pos) const {
    const HashKey current = pos.hashKey;
    // Wide arithmetic: the clock comes from FEN text and may be any int.
    const long long window = static_cast<long long>(count) - pos.halfmoveClock - 1;
    const int lowest = window < 0 ? 0 : static_cast<int>(window < count ? window : count);
    int result = 1;
    for (int i = count - 3; i >= lowest; i -= 2) {
        if (i < GAME_CAPACITY && entries[i].key == current) {
            result += 1;
        }
    }
    return result;
}

void Game::copyFrom(const Game& other) {
    count = other.count;
    const int written = count < GAME_CAPACITY ? count : GAME_CAPACITY;
    for (int i = 0; i < written; ++i) {
        entries[i].key = other.entries[i].key;
        entries[i].move = other.entries[i].move;
    }
}

} // namespace vardel
