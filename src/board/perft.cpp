// Perft over per-ply move lists of its own, made once per count.
#include "board/perft.h"

#include "board/position.h"

#include <memory>

namespace vardel {

namespace {

// lists[0] is this ply's list, lists[1] the next ply's.
[[gnu::flatten]] std::uint64_t perftFrom(Position& pos, int depth, MoveList* lists) {
    MoveList& list = lists[0];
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
        nodes += perftFrom(pos, depth - 1, lists + 1);
        pos.unmakeMove(entry->move, undo);
    }
    return nodes;
}

} // namespace

std::uint64_t perft(Position& pos, int depth) {
    if (depth <= 0) return 1;
    if (depth > MAX_PERFT_DEPTH) depth = MAX_PERFT_DEPTH;
    // On the heap: a list per ply is too large for every thread's stack.
    const auto lists = std::make_unique<MoveList[]>(MAX_PERFT_DEPTH + 1);
    return perftFrom(pos, depth, lists.get());
}

} // namespace vardel
