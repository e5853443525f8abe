// The UCI handshake, the options and the command table.
#include "frontend/uci_protocol.h"

#include "frontend/startup.h"
#include "platform/log_file.h"
#include "search/transposition_table.h"

#include <cstdlib>

namespace vardel {

std::string getToken(std::string_view text, std::string_view key) {
    std::size_t at = text.find(key);
    if (at == std::string_view::npos) return {};
    // One separating blank is assumed and skipped.
    std::size_t start = at + key.size() + 1;
    if (start >= text.size()) return {};
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    return std::string(text.substr(start, end - start));
}

bool UciProtocol::handleLine(const std::string& line) {
    std::size_t blank = line.find(' ');
    std::string_view command = std::string_view(line).substr(0, blank);
    std::string_view arguments;
    if (blank != std::string::npos) arguments = std::string_view(line).substr(blank + 1);

    if (command == "uci") {
        handleUci();
    } else if (command == "setoption") {
        handleSetOption(arguments);
    } else if (command == "isready") {
        initEngine();
        sendLine("readyok");
    } else if (command == "position" || command == "go" || command == "ponderhit" ||
               command == "stop") {
        // Positions and searches are not handled yet.
    } else if (command == "quit") {
        return false;
    } else {
        logText("Unknown command ");
        logText(command);
        logText("\r\n");
    }
    return true;
}

void UciProtocol::handleUci() {
    givenUp = false;
    sendLine("id name Vardel " VARDEL_VERSION);
    sendLine("id author Pellwick");
    sendLine(loggingEnabled ? "option name Logfile type check default true"
                            : "option name Logfile type check default false");
    sendLine("option name Hash type spin default 16 min 1 max 256");
    sendLine("uciok");
}

void UciProtocol::handleSetOption(std::string_view arguments) {
    std::string name = getToken(arguments, "name");
    if (name == "Logfile") {
        if (getToken(arguments, "value") == "true") {
            loggingEnabled = true;
            logText(LOGGING_ENABLED_BANNER);
        } else {
            loggingEnabled = false;
        }
    } else if (name == "Hash") {
        int megabytes = readWholeNumber(getToken(arguments, "value"));
        // Sizes of 4096 MB and more would wrap the 32-bit size arithmetic and
        // negative ones cannot be meant: both count as a request that cannot be met.
        std::int32_t entries = 0;
        if (megabytes >= 0 && megabytes < 4096)
            entries = entriesForOptionMegabytes(static_cast<std::uint32_t>(megabytes));
        transpositionTable.resize(entries);
        if (!transpositionTable.hasStorage()) {
            infoString("Not enough memory !\r\n");
            transpositionTable.resize(FALLBACK_HASH_ENTRIES);
            if (!transpositionTable.hasStorage()) std::exit(EXIT_BAD_START);
        }
    }
}

void UciProtocol::bestMove(Move, Move) {}

void UciProtocol::infoString(std::string_view text) {
    std::string line = "info string ";
    line.append(text);
    sendLine(line);
}

void UciProtocol::currentMove(Move, int) {}

void UciProtocol::searchInfo(int, int, int, int, int, const PrincipalVariation&) {}

bool UciProtocol::gameResult(ResultCode) {
    return false;
}

int UciProtocol::movesToGo() {
    return storedMovesToGo;
}

int UciProtocol::increment() {
    return storedIncrement;
}

} // namespace vardel
