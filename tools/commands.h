// The commands of the developer program and the helpers they share.
//
// A command gets the arguments after its own name and returns the exit code
// of the program. To add one: declare it here, define it in a tools/*.cpp of
// its own and add a line to the command table in tools/main.cpp.
#pragma once

#include "board/move.h"

#include <string>

namespace vardel {

// Exit code for bad arguments; the usage line goes to standard error.
inline constexpr int TOOL_USAGE_ERROR = 2;

int perftCommand(int argc, char** argv);
int divideCommand(int argc, char** argv);
int keysCommand(int argc, char** argv);
int genallCommand(int argc, char** argv);
int evalCommand(int argc, char** argv);
int reportCommand(int argc, char** argv);
int bookmoveCommand(int argc, char** argv);
int bookwriteCommand(int argc, char** argv);
int searchCommand(int argc, char** argv);
int benchCommand(int argc, char** argv);
int makebookCommand(int argc, char** argv);
int epdCommand(int argc, char** argv);
int replayCommand(int argc, char** argv);

// The arguments joined by blanks; "startpos" stands for the start position.
std::string fenFromArguments(int argc, char** argv);

// Puts the FEN on the global board as a GUI would: a new game first (on the
// first call), then the position set up with the tables kept. A board the
// engine refuses ends the program with a message on standard error and
// TOOL_USAGE_ERROR.
void setUpToolPosition(const std::string& fen);

} // namespace vardel
