// The UCI conversation (the default front-end).
#pragma once

#include "frontend/protocol.h"

#include <string>
#include <string_view>

namespace vardel {

class UciProtocol : public Protocol {
  public:
    bool handleLine(const std::string& line) override;

    void bestMove(Move move, Move second) override;
    void infoString(std::string_view text) override;
    void currentMove(Move move, int number) override;
    void searchInfo(int timeMs, int depth, int selectiveDepth, int nodes, int nodesPerSecond,
                    const PrincipalVariation& line) override;
    bool gameResult(ResultCode result) override;
    int movesToGo() override;
    int increment() override;

    // Written by the protocol thread, read by the search thread.
    bool pondering = false;
    bool givenUp = false;
    Move pendingBestMove;
    int storedIncrement = 0;
    int storedMovesToGo = 0;

  private:
    void handleUci();
    void handleSetOption(std::string_view arguments);
};

// The value of a key in a command's argument text: the text from the second
// character after the key up to the next blank; empty when the key is absent
// or nothing follows it.
std::string getToken(std::string_view text, std::string_view key);

} // namespace vardel
