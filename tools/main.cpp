// The developer program: move-generation counts, hash keys and other checks
// that read the engine's libraries directly. Nothing of the engine's command
// line or protocols reaches it.
#include "board/bitboard.h"
#include "board/position.h"
#include "commands.h"
#include "engine/engine.h"
#include "engine/engine_tables.h"
#include "eval/eval_params.h"
#include "platform/console.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct ToolCommand {
    const char* name;
    int (*run)(vardel::Engine& engine, int argc, char** argv);
    const char* arguments;
};

constexpr ToolCommand COMMANDS[] = {
    {"perft", vardel::perftCommand, "DEPTH FEN|startpos"},
    {"divide", vardel::divideCommand, "DEPTH FEN|startpos"},
    {"keys", vardel::keysCommand, "FEN|startpos"},
    {"genall", vardel::genallCommand, "FEN|startpos"},
    {"eval", vardel::evalCommand, "FEN|startpos"},
    {"report", vardel::reportCommand, "FEN|startpos [moves M1 M2 ...]"},
    {"bookmove", vardel::bookmoveCommand, "FEN|startpos"},
    {"bookwrite", vardel::bookwriteCommand, "OUT.book [SLOTS] < lines \"<weight> FEN\""},
    {"search", vardel::searchCommand, "DEPTH FEN|startpos"},
    {"bench", vardel::benchCommand, "[DEPTH [THREADS]]"},
    {"makebook", vardel::makebookCommand, "[--plies N] [--min-games K] OUT.book GAMES.pgn..."},
    {"epd", vardel::epdCommand, "[--depth D | --movetime MS] FILE.epd"},
    {"pgnmoves", vardel::pgnmovesCommand, "GAMES.pgn..."},
#ifndef VARDEL_NO_REPLAY // it drives the engine as a POSIX child process
    {"replay", vardel::replayCommand, "[--timeout S] LOGFILE [-- [ENGINE_BINARY] [ARGS...]]"},
#endif
};

int usage(const char* program) {
    std::fprintf(stderr, "usage:\n");
    for (const ToolCommand& command : COMMANDS) {
        std::fprintf(stderr, "  %s %s %s\n", program, command.name, command.arguments);
    }
    return vardel::TOOL_USAGE_ERROR;
}

} // namespace

int main(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "vardel-tools";
    vardel::useBinaryStandardStreams(); // LF line ends on Windows too
    if (argc < 2) {
        return usage(program);
    }
    for (const ToolCommand& command : COMMANDS) {
        if (std::strcmp(argv[1], command.name) == 0) {
            vardel::initEngineTables();
            // The command's engine, in a new game, as a GUI starts one.
            const auto engine = std::make_unique<vardel::Engine>();
            engine->setStartPosition();
            return command.run(*engine, argc - 2, argv + 2);
        }
    }
    std::fprintf(stderr, "unknown command: %s\n", argv[1]);
    return usage(program);
}
