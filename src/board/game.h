// The game history: the moves that led to the current position, each with the
// hash key it produced. makeMove appends and unmakeMove drops, so during a
// search the entries beyond the game's own moves are the current search path.
// The game's record runs under positionLock; a search keeps a copy of its
// own, which its board records into.
#pragma once

#include "board/move.h"
#include "board/types.h"

namespace vardel {

struct GameEntry {
    HashKey key;     // the position's key after the move
    Move move;       // as makeMove completed it
    UndoRecord undo; // only for moves played on the game (storeUndo)
};

inline constexpr int GAME_CAPACITY = 2000;

struct Position;

struct Game {
    int count = 0;
    GameEntry entries[GAME_CAPACITY];

    void clear() { count = 0; }
    // Called by makeMove and unmakeMove, once per node: kept inline. Beyond
    // the capacity the count goes on but nothing is written (see game.cpp).
    void record(Move move, HashKey key) {
        if (count < GAME_CAPACITY) {
            entries[count].key = key;
            entries[count].move = move;
        }
        count += 1;
    }
    void dropLast() { count -= 1; }
    void storeUndo(const UndoRecord& undo);
    int size() const { return count; }
    // The move of the k-th newest entry (0 = newest); check size() first.
    Move moveAt(int k) const;
    // Unmakes the newest game move on pos, the board that records here.
    void takeBack(Position& pos);
    // How often pos, the board that records here, has occurred.
    int repetitionCount(const Position& pos) const;
    // Becomes a copy of other's moves and keys (not its undo records).
    void copyFrom(const Game& other);
};

} // namespace vardel
