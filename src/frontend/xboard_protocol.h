// The XBoard/WinBoard conversation (started with -xboard): the GUI's commands
// and moves on the protocol thread, and the engine's answers ("move ",
// thinking lines, game results) through the listener on the search thread.
#pragma once

#include "frontend/protocol.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace vardel {

class XboardProtocol : public Protocol {
  public:
    // Ignores SIGINT (xboard sends one before its moves), initialises the
    // engine before the first line, then runs the loop.
    void run() override;
    // One command or move of the GUI; false ends the conversation ("quit",
    // or a resignation).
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
    std::atomic<bool> analyzing{false}; // "analyze" until "exit"
    std::atomic<bool> forceMode{true};  // only record the GUI's moves, do not think
    std::atomic<bool> post{false};      // send thinking lines and info texts
    std::atomic<int> levelMoves{0};     // moves per time control; 0 = the whole game
    std::atomic<int> incrementMs{0};    // increment per move
    std::atomic<int> levelStartMove{0}; // full-move number when "level" arrived

  private:
    using Handler = bool (XboardProtocol::*)(std::string_view arguments);
    struct Command {
        std::string_view word;
        Handler handler;
    };
    static const Command COMMANDS[];

    bool doNothing(std::string_view arguments);
    bool protover(std::string_view arguments);
    bool level(std::string_view arguments);
    bool time(std::string_view arguments);
    bool ping(std::string_view arguments);
    bool dump(std::string_view arguments);
    bool result(std::string_view arguments);
    bool white(std::string_view arguments);
    bool black(std::string_view arguments);
    bool setboard(std::string_view arguments);
    bool moveNow(std::string_view arguments);
    bool newGame(std::string_view arguments);
    bool analyze(std::string_view arguments);
    bool status(std::string_view arguments);
    bool undo(std::string_view arguments);
    bool remove(std::string_view arguments);
    bool eval(std::string_view arguments);
    bool exitAnalysis(std::string_view arguments);
    bool force(std::string_view arguments);
    bool hint(std::string_view arguments);
    bool go(std::string_view arguments);
    bool postOn(std::string_view arguments);
    bool postOff(std::string_view arguments);
    bool variant(std::string_view arguments);
    bool quit(std::string_view arguments);

    // The GUI's move; false when the engine resigns.
    bool guiMove(std::string_view word);
    void setSide(int colour, std::string_view word);
    // Starts the engine's turn (or an analysis turn) on the current board;
    // no search may be running.
    void startTurn(bool analysis);
    // During an analysis: analyses the current board again after a command
    // has stopped the search.
    void resumeAnalysis();
    // The game position's full-move number, also while a search holds the board.
    int gameMoveNumber();

    // What the running search last reported, for "." and "hint" while the
    // search thread owns the Brain's fields. Written on the search thread.
    std::atomic<int> reportedMoveIndex{0};
    std::atomic<int> reportedMoveCount{0};
    std::atomic<std::uint32_t> reportedMove{0};
    std::atomic<std::uint32_t> reportedHint{0};
    std::atomic<int> searchMoveNumber{0}; // full-move number of the searched position
    bool searchStarted = false;           // protocol thread: a search was ever started
    void publishProgress(const PrincipalVariation* line);
};

// The thinking line of a search report: depth, score, time in centiseconds,
// nodes, depth and selective depth in widths 2, 5, 6, 9, 2 and 2, then the
// line's moves in long notation.
std::string thinkingLine(int timeMs, int depth, int selectiveDepth, int nodes,
                         const PrincipalVariation& line);

} // namespace vardel
