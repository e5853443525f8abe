// The XBoard conversation. Only "quit" is understood so far; every other
// command is read and passed over.
#include "frontend/xboard_protocol.h"

#include "frontend/startup.h"

namespace vardel {

void XboardProtocol::run() {
    initEngine();
    Protocol::run();
}

bool XboardProtocol::handleLine(const std::string& line) {
    std::string_view command = std::string_view(line).substr(0, line.find(' '));
    return command != "quit";
}

void XboardProtocol::bestMove(Move, Move) {}

void XboardProtocol::infoString(std::string_view) {}

void XboardProtocol::currentMove(Move, int) {}

void XboardProtocol::searchInfo(int, int, int, int, int, const PrincipalVariation&) {}

bool XboardProtocol::gameResult(ResultCode) {
    return false;
}

int XboardProtocol::movesToGo() {
    return 0;
}

int XboardProtocol::increment() {
    return 0;
}

} // namespace vardel
