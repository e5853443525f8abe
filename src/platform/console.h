// The standard streams and console events as the conversation needs them,
// alike on Linux and Windows.
#pragma once

#include <cstddef>

namespace vardel {

// The next byte of the conversation's input (standard input; in the browser
// build the lines the host hands over), or EOF at its end. Waits for it.
int readInputByte();

// Writes the bytes to the conversation's output (standard output; in the
// browser build the host's listeners) at once and whole. Not checked: a GUI
// that has gone away loses them.
void writeOutput(const char* data, std::size_t size);

// Standard input, output and error pass bytes unchanged: lines go out ending
// in LF and texts with CR LF keep exactly those bytes. On Linux they always
// do; on Windows the C runtime's text mode would turn every LF into CR LF.
void useBinaryStandardStreams();

// The interrupt of a GUI or a terminal (SIGINT; on Windows also the console's
// Ctrl-C and Ctrl-Break events) no longer ends the process. Other ways of
// ending it (SIGTERM, closing the console) keep their default action.
void ignoreInterrupts();

// While one lives, what the process writes to standard error is dropped.
// For a library that reports on standard error, which GUIs such as xboard
// read as part of the engine's conversation. Only while no other thread
// writes there.
class SilentStandardError {
  public:
    SilentStandardError();
    ~SilentStandardError();
    SilentStandardError(const SilentStandardError&) = delete;
    SilentStandardError& operator=(const SilentStandardError&) = delete;

  private:
    int saved_ = -1; // a copy of the real standard error, put back at the end
};

} // namespace vardel
