// Start-up: command line, one-time initialisation, protocol choice.
#include "frontend/startup.h"

#include "board/bitboard.h"
#include "board/game.h"
#include "board/position.h"
#include "engine/engine.h"
#include "engine/engine_tables.h"
#include "engine/setup.h"
#include "eval/eval_params.h"
#include "frontend/uci_protocol.h"
#include "frontend/xboard_protocol.h"
#include "notation/opening_book.h"
#include "platform/console.h"
#include "platform/log_file.h"
#include "search/brain.h"
#include "search/transposition_table.h"

#include <cstdio>
#include <memory>

namespace vardel {

namespace {

bool initDone = false; // protocol thread only

inline constexpr int MAX_COMMAND_LINE_MEGABYTES = 4094;

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    std::size_t recognised = 0;
    const std::size_t n = arguments.size();

    for (std::size_t i = 1; i < n; ++i) {
        if (arguments[i] == "-log") {
            result.log = true;
            ++recognised;
            break;
        }
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (arguments[i] == "-hash") {
            int megabytes = readWholeNumber(arguments[i + 1]);
            if (megabytes >= 0 && megabytes <= MAX_COMMAND_LINE_MEGABYTES) {
                result.hashGiven = true;
                result.hashMegabytes = megabytes;
                recognised += 2;
            }
            break;
        }
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (arguments[i] == "-xboard") {
            result.xboard = true;
            ++recognised;
            break;
        }
    }
    result.valid = recognised + 1 == n;
    return result;
}

int runProgram(int argc, char** argv) {
    // Before anything is written: the usage text's CR LF stays as it is.
    useBinaryStandardStreams();
    std::vector<std::string> arguments(argv, argv + argc);
    setProgramPath(argc > 0 ? arguments[0] : std::string("vardel"));
    CommandLine commandLine = parseCommandLine(arguments);

    if (commandLine.log) {
        loggingEnabled = true;
        logText(START_BANNER);
    }
    if (commandLine.hashGiven) {
        transpositionTable.resize(
            entriesForCommandLineMegabytes(static_cast<std::uint32_t>(commandLine.hashMegabytes)));
        if (!transpositionTable.hasStorage()) {
            logText("Not enough memory !\r\n");
            std::fputs("Not enough memory !\r\n", stderr);
            return EXIT_BAD_START;
        }
    }
    if (!commandLine.valid) {
        std::fputs(USAGE_TEXT, stderr);
        return EXIT_BAD_START;
    }

    std::unique_ptr<Protocol> conversation;
    if (commandLine.xboard)
        conversation = std::make_unique<XboardProtocol>();
    else
        conversation = std::make_unique<UciProtocol>();
    protocol = conversation.get();
    brain.listener.store(protocol);
    protocol->run();
    // "quit" or the end of input: a running search is stopped and the search
    // thread ends before the conversation object goes away.
    brain.shutdown();
    brain.listener.store(nullptr);
    return EXIT_NORMAL;
}

void initEngine() {
    if (initDone) return;
    initBoardTables();
    setStartPosition();
    brain.maxDepth.store(60);
    brain.start();
    initEvalParams();
    openingBook.loadBook();
    logText(INIT_BANNER);
    initDone = true;
}

bool engineInitialised() {
    return initDone;
}

} // namespace vardel
