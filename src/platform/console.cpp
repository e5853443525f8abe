// The standard streams and console events of the platform layer.
#include "platform/console.h"

#include <csignal>
#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace vardel {

#if defined(_WIN32)

namespace {

BOOL WINAPI ignoreInterruptEvent(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

} // namespace

void useBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void ignoreInterrupts() {
    std::signal(SIGINT, SIG_IGN);
    SetConsoleCtrlHandler(ignoreInterruptEvent, TRUE);
}

#else

void useBinaryStandardStreams() {}

void ignoreInterrupts() {
    std::signal(SIGINT, SIG_IGN);
}

#endif

} // namespace vardel
