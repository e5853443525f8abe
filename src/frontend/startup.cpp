// Start-up: command line, one-time initialisation, protocol choice.
#include "frontend/startup.h"

#include "board/bitboard.h"
#include "board/game.h"
#include "board/position.h"
#include "engine/engine.h"
#include "frontend/uci_protocol.h"
#include "frontend/xboard_protocol.h"
#include "notation/opening_book.h"
#include "platform/console.h"
#include "platform/log_file.h"
#include "search/brain.h"
#include "search/strength.h"
#include "search/transposition_table.h"

#include <cstdio>
#include <memory>
#include <utility>

namespace vardel {

namespace {

inline constexpr int MAX_COMMAND_LINE_MEGABYTES = static_cast<int>(MAX_HASH_MEGABYTES);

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
    // For GUIs that cannot set engine options and read only SAN lines.
    for (std::size_t i = 1; i < n; ++i) {
        if (arguments[i] == "-san") {
            result.sanThinking = true;
            ++recognised;
            break;
        }
    }
    // For GUIs that set no options (GNOME Chess, ChessX in XBoard mode): the
    // playing strength and its seed, each a plain number within its range.
    const auto plainNumber = [](const std::string& text) {
        return !text.empty() && text.size() <= 10 &&
               text.find_first_not_of("0123456789") == std::string::npos;
    };
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (arguments[i] == "-elo") {
            const std::string& value = arguments[i + 1];
            if (plainNumber(value)) {
                const std::int64_t elo = readWholeNumber64(value);
                if (elo >= MIN_ELO && elo <= MAX_ELO) {
                    result.elo = static_cast<int>(elo);
                    recognised += 2;
                }
            }
            break;
        }
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (arguments[i] == "-seed") {
            const std::string& value = arguments[i + 1];
            if (plainNumber(value) && readWholeNumber64(value) <= MAX_SEED) {
                result.seed = readWholeNumber64(value);
                recognised += 2;
            }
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
    // The one engine of the program, on the heap (it is large); its table
    // block is allocated on its own.
    const auto engine = std::make_unique<Engine>();
    if (commandLine.hashGiven) {
        engine->transpositionTable.resize(
            entriesForCommandLineMegabytes(static_cast<std::uint64_t>(commandLine.hashMegabytes)));
        if (!engine->transpositionTable.hasStorage()) {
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
    if (commandLine.xboard) {
        auto xboard = std::make_unique<XboardProtocol>(*engine);
        xboard->sanThinking.store(commandLine.sanThinking);
        conversation = std::move(xboard);
    } else {
        // UCI's info lines are coordinate moves by the protocol's rule.
        if (commandLine.sanThinking) logText("-san: UCI lines stay in coordinate notation\r\n");
        conversation = std::make_unique<UciProtocol>(*engine);
    }
    if (commandLine.elo > 0) engine->brain.elo.store(commandLine.elo);
    engine->brain.seed.store(commandLine.seed);
    engine->brain.listener.store(conversation.get());
    conversation->run();
    // "quit" or the end of input: a running search is stopped and the search
    // thread ends before the conversation object goes away.
    engine->brain.shutdown();
    engine->brain.listener.store(nullptr);
    return EXIT_NORMAL;
}

void initEngine(Engine& engine) {
    if (engine.started()) return;
    engine.start();
    logText(INIT_BANNER);
}

} // namespace vardel
