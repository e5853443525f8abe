// Perft over per-ply move lists of its own.
#include "board/perft.h"

#include "board/position.h"

namespace vardel {

namespace {

MoveList perftLists[MAX_PERFT_DEPTH + 1];

[[gnu::flatten]] std::uint64_t perftFrom(Position& pos, int depth, int ply) {
    MoveList& list = perftLists[ply];
    list.generateAll(pos);
    // The bounds are read once: the compiler cannot tell that make and
    // unmake leave the list alone.
    MoveEntry* const end = list.entries + list.count;
    std::uint64_t nodes = 0;
    if (depth == 1) {
        for (MoveEntry* entry = list.entries; entry != end; ++entry) {
            UndoRecord undo;
            if (!pos.makeMove(entry->move, undo)) continue;
            nodes += 1;
            pos.unmakeMove(entry->move, undo);
        }
        return nodes;
    }
    for (MoveEntry* entry = list.entries; entry != end; ++entry) {
        UndoRecord undo;
        if (!pos.makeMove(entry->move, undo)) continue;
        nodes += perftFrom(pos, depth - 1, ply + 1);
        pos.unmakeMove(entry->move, undo);
    }
    return nodes;
}

} // namespace

std::uint64_t perft(Position& pos, int depth) {
    if (depth <= 0) return 1;
    if (depth > MAX_PERFT_DEPTH) depth = MAX_PERFT_DEPTH;
    return perftFrom(pos, depth, 0);
}

} // namespace vardel
