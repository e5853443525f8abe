// Perft over per-ply move lists of its own.
#include "board/perft.h"

#include "board/position.h"

namespace vardel {

namespace {

MoveList perftLists[MAX_PERFT_DEPTH + 1];

[[gnu::flatten]] std::uint64_t perftFrom(int depth, int ply) {
    MoveList& list = perftLists[ply];
    list.generateAll();
    std::uint64_t nodes = 0;
    for (int i = 0; i < list.count; ++i) {
        Move& move = list.entries[i].move;
        UndoRecord undo;
        if (!position.makeMove(move, undo)) continue;
        nodes += depth == 1 ? 1 : perftFrom(depth - 1, ply + 1);
        position.unmakeMove(move, undo);
    }
    return nodes;
}

} // namespace

std::uint64_t perft(int depth) {
    if (depth <= 0) return 1;
    if (depth > MAX_PERFT_DEPTH) depth = MAX_PERFT_DEPTH;
    return perftFrom(depth, 0);
}

} // namespace vardel
