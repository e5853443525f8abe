// pgnmoves: the games of PGN files as coordinate moves, one line a game, for
// scripts that hand positions of played games to other engines.
#include "board/position.h"
#include "commands.h"
#include "engine/engine.h"
#include "notation/move_text.h"
#include "notation/san_move.h"
#include "pgn_reader.h"

#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

namespace vardel {

// Each game becomes one line, the fields separated by tabs: White, Black,
// the result, the start (its FEN, or "startpos") and the moves in coordinate
// notation separated by blanks. A move that cannot be read ends the game's
// moves there, with a note on standard error. Exit code 1 when a file cannot
// be read.
int pgnmovesCommand(Engine& engine, int argc, char** argv) {
    if (argc < 1) return TOOL_USAGE_ERROR;
    int code = 0;
    for (int file = 0; file < argc; ++file) {
        std::FILE* in = std::fopen(argv[file], "rb");
        if (!in) {
            std::fprintf(stderr, "pgnmoves: cannot read %s\n", argv[file]);
            code = 1;
            continue;
        }
        PgnReader reader(in, std::numeric_limits<std::size_t>::max());
        PgnGame game;
        long long number = 0;
        while (reader.readGame(game)) {
            ++number;
            const std::string start = game.hasFen ? game.fen : std::string("startpos");
            if (!engine.setUpFresh(game.hasFen ? std::string_view(game.fen) : START_FEN)) {
                std::fprintf(stderr, "%s:game %lld: position refused\n", argv[file], number);
                continue;
            }
            std::string moves;
            for (const std::string& text : game.moves) {
                Move move;
                UndoRecord undo;
                if (findSanMove(engine.position, text, move) != SanMatch::LEGAL ||
                    !engine.position.makeMove(move, undo)) {
                    std::fprintf(stderr, "%s:game %lld: move '%s' not read\n", argv[file], number,
                                 text.c_str());
                    break;
                }
                if (!moves.empty()) moves += ' ';
                moves += coordinateText(move);
            }
            std::printf("%s\t%s\t%s\t%s\t%s\n", game.white.c_str(), game.black.c_str(),
                        std::string(game.result()).c_str(), start.c_str(), moves.c_str());
        }
        if (reader.failed()) code = 1;
        std::fclose(in);
    }
    return code;
}

} // namespace vardel
