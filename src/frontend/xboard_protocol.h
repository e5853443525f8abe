// The XBoard/WinBoard conversation (started with -xboard): the GUI's commands
// and moves on the protocol thread, and the engine's answers ("move ",
// thinking lines, game results) through the listener on the search thread.
#pragma once

#include "frontend/protocol.h"
#include "search/strength.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace vardel {

class TimeControl;
struct Position;

class XboardProtocol : public Protocol {
  public:
    using Protocol::Protocol;

    // Ignores SIGINT (xboard sends one before its moves), initialises the
    // engine before the first line, then runs the loop.
    void run() override;
    // One command or move of the GUI; false ends the conversation ("quit",
    // or a resignation).
    bool handleLine(const std::string& line) override;

    void bestMove(Move move, Move second) override;
    void infoString(std::string_view text) override;
    void currentMove(Move move, int number) override;
    void searchInfo(int timeMs, int depth, int selectiveDepth, NodeCount nodes,
                    NodeCount nodesPerSecond, const PrincipalVariation& line) override;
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
    // Where the engine's own turns take their time from: a fixed default
    // until the GUI gives "level" or "st", then the last of the two.
    enum ClockSource { DEFAULT_CLOCK, LEVEL_CLOCK, MOVE_TIME_CLOCK };
    std::atomic<int> clockSource{DEFAULT_CLOCK};
    std::atomic<int> secondsPerMove{0};  // from "st"
    std::atomic<int> depthLimit{0};      // from "sd"; 0 = none
    std::atomic<int> guiRemainingMs{-1}; // the last "time"; -1 = none given
    // The engine option of that name: thinking lines as "ply score time
    // nodes" and the line in SAN, the form most GUIs read.
    std::atomic<bool> sanThinking{false};
    // The engine options "Limit strength" and "Elo" (protocol thread); the
    // Brain plays at eloOption while limitStrength is on.
    bool limitStrength = false;
    int eloOption = DEFAULT_ELO;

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
    bool searchDepth(std::string_view arguments);
    bool searchTime(std::string_view arguments);
    bool cores(std::string_view arguments);
    bool memory(std::string_view arguments);
    bool egtpath(std::string_view arguments);
    // Stops a running search for a change that needs none running: an
    // analysis is dropped (and resumed afterwards by the caller), a turn of
    // the engine's own plays its move now.
    void pauseForSettings();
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
    bool option(std::string_view arguments);
    // The strength options; false for any other name.
    bool strengthOption(std::string_view name, std::string_view value);
    bool quit(std::string_view arguments);

    // The GUI's move; false when the engine resigns.
    bool guiMove(std::string_view word);
    void setSide(int colour, std::string_view word);
    // Starts the engine's turn (or an analysis turn) on the current board;
    // no search may be running.
    void startTurn(bool analysis);
    // Sets the Brain's clock and depth limit for a turn of the engine's own.
    void prepareClock();
    TimeControl* clockFedByGui();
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
// The time per move of the engine's own turns before the GUI gives "level"
// or "st" (GNOME Chess, for one, never does): this long, or a twentieth of
// the remaining time when the GUI sends "time" and that is less.
inline constexpr int DEFAULT_MOVE_TIME_MS = 5000;
inline constexpr int DEFAULT_MOVE_TIME_SHARE = 20;
// The deepest search "sd" can ask for, and the depth limit without it.
inline constexpr int MAX_SD_DEPTH = 99;
inline constexpr int UNLIMITED_DEPTH = 60;

std::string thinkingLine(int timeMs, int depth, int selectiveDepth, NodeCount nodes,
                         const PrincipalVariation& line);

// The name of the engine option that switches the thinking lines to SAN.
inline constexpr std::string_view SAN_OPTION_NAME = "Thinking lines in SAN";
// The engine options of the playing strength and of its seed.
inline constexpr std::string_view LIMIT_OPTION_NAME = "Limit strength";
inline constexpr std::string_view ELO_OPTION_NAME = "Elo";
inline constexpr std::string_view SEED_OPTION_NAME = "Seed";

// The thinking line in the common form: ply, score, time in centiseconds,
// nodes, then the line in SAN written from the given board (which is played
// on and left as it was). Empty when the line's first move is not legal there.
std::string sanThinkingLine(int timeMs, int depth, NodeCount nodes, const PrincipalVariation& line,
                            Position& board);

} // namespace vardel
