// The UCI conversation (the default front-end).
#pragma once

#include "frontend/protocol.h"
#include "platform/mutex.h"
#include "search/strength.h"

#include <atomic>
#include <string>
#include <string_view>

namespace vardel {

class UciProtocol : public Protocol {
  public:
    using Protocol::Protocol;

    bool handleLine(const std::string& line) override;

    void bestMove(Move move, Move second) override;
    void infoString(std::string_view text) override;
    void currentMove(Move move, int number) override;
    void searchInfo(int timeMs, int depth, int selectiveDepth, NodeCount nodes,
                    NodeCount nodesPerSecond, const PrincipalVariation& line) override;
    void multiPvInfo(int index, int timeMs, int depth, int selectiveDepth, NodeCount nodes,
                     NodeCount nodesPerSecond, const PrincipalVariation& line) override;
    void searchProgress(const SearchProgress& progress) override;
    bool gameResult(ResultCode result) override;
    int movesToGo() override;
    int increment() override;

    // Fields of the conversation. The hand-over of a search's answer
    // (pondering, the held move, whether the current "go" still owes its
    // "bestmove") is guarded by handOverLock, which both threads take.
    bool pondering = false; // under handOverLock
    std::atomic<bool> givenUp{false};
    Move pendingBestMove;   // under handOverLock
    Move pendingPonderMove; // under handOverLock: the held answer's ponder move
    // The option Ponder: "bestmove" names the reply the engine expects.
    std::atomic<bool> ponderOption{false};
    // The options UCI_LimitStrength and UCI_Elo (protocol thread); the
    // Brain plays at eloOption while limitStrength is on.
    bool limitStrength = false;
    int eloOption = DEFAULT_ELO;
    std::atomic<int> storedIncrement{0};
    std::atomic<int> storedMovesToGo{0};

  private:
    void handleUci();
    void handleSetOption(std::string_view arguments);
    void handlePosition(std::string_view arguments);
    void handleGo(std::string_view arguments);
    void handlePonderHit();
    void handleStop();
    void endSearch();
    void playMoveList(std::string_view list);
    void sendBestMove(Move move, Move ponderMove);
    // The strength options: the level they ask for goes to the Brain.
    bool setStrengthOption(std::string_view name, std::string_view arguments);

    Mutex handOverLock;
    bool answerOwed = false;   // a "go" has not had its "bestmove" yet
    bool holdResult = false;   // ponder or infinite: the answer waits for stop/ponderhit
    bool infinite = false;     // the current search is "go infinite"
    bool hasPending = false;   // pendingBestMove holds a finished search's answer
    bool positionValid = true; // protocol thread: the last "position" was accepted
};

// The value of a key in a command's argument text: the text from the second
// character after the key up to the next blank; empty when the key is absent
// or nothing follows it.
std::string getToken(std::string_view text, std::string_view key);

// Whether the argument text holds the word as a whole word.
bool hasWord(std::string_view text, std::string_view word);

} // namespace vardel
