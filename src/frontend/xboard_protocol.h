// The XBoard/WinBoard conversation (started with -xboard).
#pragma once

#include "frontend/protocol.h"

#include <string>
#include <string_view>

namespace vardel {

class XboardProtocol : public Protocol {
  public:
    // Initialises the engine before the first line, then runs the loop.
    void run() override;
    bool handleLine(const std::string& line) override;

    void bestMove(Move move, Move second) override;
    void infoString(std::string_view text) override;
    void currentMove(Move move, int number) override;
    void searchInfo(int timeMs, int depth, int selectiveDepth, int nodes, int nodesPerSecond,
                    const PrincipalVariation& line) override;
    bool gameResult(ResultCode result) override;
    int movesToGo() override;
    int increment() override;
};

} // namespace vardel
