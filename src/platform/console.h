// The standard streams and console events as the conversation needs them,
// alike on Linux and Windows.
#pragma once

namespace vardel {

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
