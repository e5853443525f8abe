// The standard streams and console events of the platform layer.
#include "platform/console.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vardel {

#if defined(_WIN32)

namespace {

// Returning TRUE stops the system from going on to the default handler, which would end the
// process; other events get FALSE.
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

#if defined(_WIN32)
#define VARDEL_DUP _dup
#define VARDEL_DUP2 _dup2
#define VARDEL_CLOSE _close
#define VARDEL_OPEN_NULL() _open("NUL", _O_WRONLY)
#else
#define VARDEL_DUP dup
#define VARDEL_DUP2 dup2
#define VARDEL_CLOSE close
#define VARDEL_OPEN_NULL() open("/dev/null", O_WRONLY)
#endif

SilentStandardError::SilentStandardError() {
    // Text already buffered goes out while descriptor 2 still leads to the real stream.
    std::fflush(stderr);
    const int null = VARDEL_OPEN_NULL();
    // Without a null device saved_ stays -1, so output continues and the destructor does nothing.
    if (null < 0) return;
    saved_ = VARDEL_DUP(2);
    if (saved_ >= 0 && VARDEL_DUP2(null, 2) < 0) {
        VARDEL_CLOSE(saved_);
        saved_ = -1;
    }
    // Descriptor 2 keeps the null device open by itself.
    VARDEL_CLOSE(null);
}

SilentStandardError::~SilentStandardError() {
    if (saved_ < 0) return;
    // What was buffered meanwhile must drain into the null device before descriptor 2 is put back.
    std::fflush(stderr);
    VARDEL_DUP2(saved_, 2);
    VARDEL_CLOSE(saved_);
}

} // namespace vardel
