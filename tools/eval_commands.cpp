// Evaluation checks: the static evaluation of a position and the evaluation
// report, on a board set up as an XBoard GUI would set it up ("new", then
// "setboard FEN": the tables were emptied by the start position and lastScore
// stays as the start position left it).
#include "board/game.h"
#include "board/move.h"
#include "board/position.h"
#include "commands.h"
#include "engine/engine.h"
#include "eval/evaluation.h"
#include "eval/evaluation_report.h"
#include "notation/move_text.h"
#include "search/brain.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace vardel {

namespace {

// Exit code for a position the engine refuses or a move it cannot play.
constexpr int TOOL_REFUSED = 1;

bool setUpAsGui(Engine& engine, const std::string& fen) {
    engine.setStartPosition();
    if (engine.setPosition(fen, true)) {
        return true;
    }
    std::fprintf(stderr, "illegal position: %s\n", engine.setupRefusalReason());
    return false;
}

// Plays a GUI's move as the XBoard front-end does in force mode: parsed
// against the board, checked, made and recorded with its undo record.
bool playGuiMove(Engine& engine, const char* text) {
    Move move;
    if (!parseCoordinateMove(engine.position, text, move)) {
        std::fprintf(stderr, "illegal move: %s\n", text);
        return false;
    }
    // The engine would resign rather than hold a third piece of one code.
    if (move.isPromotion() && engine.position.pieceCount[move.resultingPiece()] >= 2) {
        std::fprintf(stderr, "illegal move: %s (a third piece of one kind)\n", text);
        return false;
    }
    UndoRecord undo;
    if (!engine.position.isLegalMove(move) || !engine.position.makeMove(move, undo)) {
        std::fprintf(stderr, "illegal move: %s\n", text);
        return false;
    }
    engine.game.storeUndo(undo);
    return true;
}

} // namespace

int evalCommand(Engine& engine, int argc, char** argv) {
    if (argc < 1) {
        std::fprintf(stderr, "usage: vardel-tools eval FEN|startpos\n");
        return TOOL_USAGE_ERROR;
    }
    if (!setUpAsGui(engine, fenFromArguments(argc, argv))) {
        return TOOL_REFUSED;
    }
    std::printf("%d\n",
                evaluate(engine.position, engine.brain.worker().eval, -MATE_SCORE, MATE_SCORE));
    return 0;
}

int reportCommand(Engine& engine, int argc, char** argv) {
    int fenWords = 0;
    while (fenWords < argc && std::strcmp(argv[fenWords], "moves") != 0) {
        ++fenWords;
    }
    if (fenWords < 1) {
        std::fprintf(stderr, "usage: vardel-tools report FEN|startpos [moves M1 M2 ...]\n");
        return TOOL_USAGE_ERROR;
    }
    if (!setUpAsGui(engine, fenFromArguments(fenWords, argv))) {
        return TOOL_REFUSED;
    }
    for (int i = fenWords + 1; i < argc; ++i) {
        if (!playGuiMove(engine, argv[i])) {
            return TOOL_REFUSED;
        }
    }
    const std::string report = evaluationReport(engine.position, engine.brain.worker().eval);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return 0;
}

} // namespace vardel
