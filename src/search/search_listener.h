// What the search side needs of the conversation: the listener through which
// the search and the Brain's turn report to the GUI. The protocol objects
// implement it; the search never includes the front-end.
#pragma once

#include "board/move.h"

#include <cstdint>
#include <string_view>

namespace vardel {

struct PrincipalVariation;

// Nodes of a search and their rate: 64-bit, since an analysis left running
// for hours passes 2^31 and 2^32 nodes.
using NodeCount = std::int64_t;

// Where a search that runs long stands: the iteration in progress and its
// deepest ply, the nodes of all its threads and their rate, the share of the
// shared table this search has written (per mille, from a sample) and the
// endgame-table probes that answered.
struct SearchProgress {
    int timeMs;
    int depth;
    int selectiveDepth;
    NodeCount nodes;
    NodeCount nodesPerSecond;
    int hashFull;
    std::uint64_t tablebaseHits;
};

// How a game ended, as the Brain's turn reports it.
enum ResultCode : int {
    WHITE_MATED = 0,
    BLACK_MATED = 1,
    STALEMATE = 2,
    DRAW_REPETITION = 3,
    DRAW_FIFTY_MOVES = 4,
    DRAW_MATERIAL = 5,
    ENGINE_RESIGNS = 6,
};

// Every operation is called on the search thread (infoString also by the
// protocol itself); implementations write whole lines.
class SearchListener {
  public:
    virtual ~SearchListener() = default;

    // The move chosen for the turn, after it has been played on the game,
    // and the reply the search expects to it (the second move of its line;
    // none when it has none or the move was not searched).
    virtual void bestMove(Move move, Move second) = 0;
    virtual void infoString(std::string_view text) = 0;
    // The root move about to be searched (from the fifth iteration on), 1-based.
    virtual void currentMove(Move move, int number) = 0;
    virtual void searchInfo(int timeMs, int depth, int selectiveDepth, NodeCount nodes,
                            NodeCount nodesPerSecond, const PrincipalVariation& line) = 0;
    // One of several best lines (MultiPV) of a completed depth, numbered from
    // 1, best first. A conversation without several lines reports each as an
    // ordinary line.
    virtual void multiPvInfo(int index, int timeMs, int depth, int selectiveDepth, NodeCount nodes,
                             NodeCount nodesPerSecond, const PrincipalVariation& line) {
        (void)index;
        searchInfo(timeMs, depth, selectiveDepth, nodes, nodesPerSecond, line);
    }
    // A search that has run for a second reports where it stands about once
    // a second, and once more with its totals when it is stopped (by the
    // GUI, its clock or its node limit); a shorter search never does. A
    // conversation without such lines ignores them.
    virtual void searchProgress(const SearchProgress& progress) { (void)progress; }
    // True ends the turn without a move.
    virtual bool gameResult(ResultCode result) = 0;
    virtual int movesToGo() = 0;
    virtual int increment() = 0;
};

} // namespace vardel
