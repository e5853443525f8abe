// Move-generation checks: perft and its per-move split, the hash keys of a
// position and the raw generated list.
//
// Perft makes every move of the tree with makeMove, the leaves included, so
// it measures the same make, unmake and legality work the search does; no
// leaf is counted in bulk.
#include "board/game.h"
#include "board/move.h"
#include "board/perft.h"
#include "board/position.h"
#include "commands.h"
#include "engine/engine.h"
#include "eval/eval_params.h"
#include "notation/move_text.h"
#include "platform/tick_count.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vardel {

namespace {

int depthUsage(const char* command) {
    std::fprintf(stderr, "usage: vardel-tools %s DEPTH FEN|startpos (DEPTH 0..%d)\n", command,
                 MAX_PERFT_DEPTH);
    return TOOL_USAGE_ERROR;
}

int fenUsage(const char* command) {
    std::fprintf(stderr, "usage: vardel-tools %s FEN|startpos\n", command);
    return TOOL_USAGE_ERROR;
}

} // namespace

// Accepts plain decimal digits only, so a sign, a space or an empty text is refused. Both bounds
// are inclusive, and value is written only on success, so a caller's default survives a refusal.
bool parseNumber(const char* text, std::int64_t low, std::int64_t high, std::int64_t& value) {
    const std::size_t length = std::strlen(text);
    // Eighteen digits reach at most 999999999999999999, which a signed 64-bit integer holds, so
    // the sum below cannot overflow. Leading zeros count towards the length.
    if (length == 0 || length > 18) return false;
    std::int64_t number = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        number = 10 * number + (text[i] - '0');
    }
    if (number < low || number > high) return false;
    value = number;
    return true;
}

// The shell splits an unquoted FEN at its spaces; joining the words with single spaces gives the
// same text whether the FEN came quoted or not. With argc 0 the result is empty.
std::string fenFromArguments(int argc, char** argv) {
    std::string fen;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) {
            fen += ' ';
        }
        fen += argv[i];
    }
    // The whole joined text must be "startpos"; with further words after it, it is passed on as a
    // FEN.
    return fen == "startpos" ? std::string(START_FEN) : fen;
}

// Returns only when the position was accepted, so callers need no check of their own. A refusal
// ends the process through std::exit, which does not destroy the engine held in main.
void setUpToolPosition(Engine& engine, const std::string& fen) {
    if (!engine.setPosition(fen, true)) {
        std::fprintf(stderr, "illegal position: %s\n", engine.setupRefusalReason());
        std::exit(TOOL_USAGE_ERROR);
    }
}

int perftCommand(Engine& engine, int argc, char** argv) {
    int depth = 0;
    if (argc < 2 || !parseNumber(argv[0], 0, MAX_PERFT_DEPTH, depth)) {
        return depthUsage("perft");
    }
    setUpToolPosition(engine, fenFromArguments(argc - 1, argv + 1));
    // The clock starts after the set-up, so the time covers the tree walk alone.
    const std::uint32_t start = tickCount();
    const std::uint64_t nodes = perft(engine.position, depth);
    const std::uint32_t elapsed = ticksSince(start, tickCount());
    std::printf("%" PRIu64 "\n", nodes);
    // Flushed so that the count comes out before the timing line on stderr when both streams share
    // one destination.
    std::fflush(stdout);
    const double seconds = elapsed / 1000.0;
    // A run too short for the clock gives elapsed 0; the rate is then shown as 0 instead of
    // dividing by zero.
    const double rate = elapsed > 0 ? nodes / seconds : 0.0;
    std::fprintf(stderr, "time %.3f s, %.0f nodes per second\n", seconds, rate);
    return 0;
}

int divideCommand(Engine& engine, int argc, char** argv) {
    int depth = 0;
    if (argc < 2 || !parseNumber(argv[0], 0, MAX_PERFT_DEPTH, depth)) {
        return depthUsage("divide");
    }
    setUpToolPosition(engine, fenFromArguments(argc - 1, argv + 1));
    // Without this case the loop below would call perft with depth -1 for each root move.
    if (depth == 0) {
        std::printf("total 1\n");
        return 0;
    }
    MoveList root;
    root.generateLegal(engine.position);
    std::uint64_t total = 0;
    for (int i = 0; i < root.count; ++i) {
        Move move = root.entries[i].move;
        UndoRecord undo;
        std::uint64_t nodes = 0;
        // Only a move that was made is taken back, which readies the board for the next root move.
        // A refused one is still listed, with 0 nodes.
        if (engine.position.makeMove(move, undo)) {
            nodes = perft(engine.position, depth - 1);
            engine.position.unmakeMove(move, undo);
        }
        total += nodes;
        std::printf("%s %" PRIu64 "\n", coordinateText(move).c_str(), nodes);
    }
    std::printf("total %" PRIu64 "\n", total);
    return 0;
}

int keysCommand(Engine& engine, int argc, char** argv) {
    if (argc < 1) {
        return fenUsage("keys");
    }
    // Keys belong to the FEN text as read, also for boards the engine would
    // refuse to play on (no kings, say): no set-up guard here.
    engine.position.readFen(fenFromArguments(argc, argv));
    // This command bypasses setPosition, so it calls this step itself before reading the two keys.
    engine.position.recomputeDerived();
    std::printf("%016" PRIx64 " %016" PRIx64 "\n", engine.position.hashKey,
                engine.position.pawnHashKey);
    return 0;
}

int genallCommand(Engine& engine, int argc, char** argv) {
    if (argc < 1) {
        return fenUsage("genall");
    }
    setUpToolPosition(engine, fenFromArguments(argc, argv));
    MoveList list;
    // No move is made or tested here: the list is printed in generation order, whereas divide
    // starts from generateLegal.
    list.generateAll(engine.position);
    for (int i = 0; i < list.count; ++i) {
        std::printf("%s\n", coordinateText(list.entries[i].move).c_str());
    }
    return 0;
}

} // namespace vardel
