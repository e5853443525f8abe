// Start-up: the command line, the one-time engine initialisation and the
// texts and exit codes of the program's beginning and end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define VARDEL_VERSION "0.6.34"

namespace vardel {

class Engine;

inline constexpr int EXIT_NORMAL = 0;
inline constexpr int EXIT_BAD_START = 5; // bad command line or no table memory

inline constexpr const char* STARS =
    "*********************************************************************";
static_assert(std::char_traits<char>::length(STARS) == 69);

inline const std::string START_BANNER =
    std::string(STARS) + "\r\n" + "*                        Engine " VARDEL_VERSION " start\r\n" +
    STARS + "\r\n\r\n";
inline const std::string INIT_BANNER =
    std::string(STARS) + "\r\n" + "*                        Engine " VARDEL_VERSION "\r\n" +
    "*                        Init done\r\n" + STARS + "\r\n\r\n";
inline const std::string LOGGING_ENABLED_BANNER =
    std::string(STARS) + "\r\n" + "*                        Engine " VARDEL_VERSION "\r\n" +
    "*                        Logging enabled\r\n" + STARS + "\r\n\r\n";

inline constexpr const char* USAGE_TEXT =
    "Vardel v" VARDEL_VERSION "\r\n"
    "Available commandline options:\r\n"
    "   -hash <size in MB> Sets size of transposition table.\r\n"
    "                      Size will be rounded to next possible table size.\r\n"
    "   -xboard            Use Xboard/Winboard to communicate with GUI\r\n"
    "                      else use UCI to communicate with GUI.\r\n"
    "   -log               Creates a log file in current directory.\r\n"
    "   -san               Xboard thinking lines in SAN from the start.\r\n"
    "   -elo <600..1900>   Plays at this strength (1900 is full strength).\r\n"
    "   -seed <number>     Seed of the choices at limited strength (0: clock).\r\n";

// What the command line asks for.
struct CommandLine {
    bool log = false;
    bool xboard = false;
    bool sanThinking = false; // -san: XBoard thinking lines in SAN from the start
    bool hashGiven = false;
    int hashMegabytes = 0;
    int elo = 0;           // -elo: the playing strength; 0 when not given
    std::int64_t seed = 0; // -seed: the seed of a level's choices

    bool valid = false; // every argument recognised, each option at most once
};

// Independent passes over the arguments, one per option (argument 0 is the
// program name). A -hash value below 0 or above MAX_HASH_MEGABYTES is not
// recognised, so it makes the command line invalid.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The program: command line, log, table size, conversation. Returns the exit code.
int runProgram(int argc, char** argv);

// The engine's one-time start (Engine::start) with its banner in the log;
// does nothing after its first run.
void initEngine(Engine& engine);

} // namespace vardel
