// The commands of the developer program and the helpers they share.
//
// A command gets the arguments after its own name and returns the exit code
// of the program. To add one: declare it here, define it in a tools/*.cpp of
// its own and add a line to the command table in tools/main.cpp.
#pragma once

#include "board/move.h"
#include "engine/engine.h"

#include <cstdint>
#include <string>

namespace vardel {

// Exit code for bad arguments; the usage line goes to standard error.
inline constexpr int TOOL_USAGE_ERROR = 2;

int perftCommand(Engine& engine, int argc, char** argv);
int divideCommand(Engine& engine, int argc, char** argv);
int keysCommand(Engine& engine, int argc, char** argv);
int genallCommand(Engine& engine, int argc, char** argv);
int evalCommand(Engine& engine, int argc, char** argv);
int reportCommand(Engine& engine, int argc, char** argv);
int bookmoveCommand(Engine& engine, int argc, char** argv);
int bookwriteCommand(Engine& engine, int argc, char** argv);
int searchCommand(Engine& engine, int argc, char** argv);
int benchCommand(Engine& engine, int argc, char** argv);
int makebookCommand(Engine& engine, int argc, char** argv);
int epdCommand(Engine& engine, int argc, char** argv);
int pgnmovesCommand(Engine& engine, int argc, char** argv);
int replayCommand(Engine& engine, int argc, char** argv);

// A number given on the command line: plain decimal digits (no sign, no
// blanks, at most 18 of them) from low to high, or false.
bool parseNumber(const char* text, std::int64_t low, std::int64_t high, std::int64_t& value);
inline bool parseNumber(const char* text, int low, int high, int& value) {
    std::int64_t wide = 0;
    if (!parseNumber(text, std::int64_t{low}, std::int64_t{high}, wide)) return false;
    value = static_cast<int>(wide);
    return true;
}

// The arguments joined by blanks; "startpos" stands for the start position.
std::string fenFromArguments(int argc, char** argv);

// Puts the FEN on the engine's board as a GUI would after the new game the
// program starts with: the position set up with the tables kept. A board
// the engine refuses ends the program with a message on standard error and
// TOOL_USAGE_ERROR.
void setUpToolPosition(Engine& engine, const std::string& fen);

} // namespace vardel
