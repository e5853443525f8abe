// The standard streams and console events of the platform layer.
#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#endif
#include <unistd.h>

namespace vardel {

// The browser build's streams are the host's (platform/javascript_host.cpp).
#if !defined(__EMSCRIPTEN__)

int readInputByte() {
    // getc gives the byte as an unsigned value, so 0xFF arrives as 255 and stays distinct from the
    // negative EOF.
    return std::getc(stdin);
}

void writeOutput(const char* data, std::size_t size) {
    while (size > 0) {
        const auto written = ::write(STDOUT_FILENO, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return; // the GUI is gone; writes are not checked
        }
        // write may accept only a part: if it takes 4 of 10 bytes, the next round offers the other
        // 6.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

#endif

#if defined(_WIN32)

namespace {

BOOL WINAPI ignoreInterruptEvent(DWORD event) {
    // TRUE ends the handling here; FALSE passes other events, such as closing the console, to the
    // next handler.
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
    // Text buffered earlier belongs to the real stream, so it goes out before descriptor 2
    // changes.
    std::fflush(stderr);
    const int null = VARDEL_OPEN_NULL();
    if (null < 0) return;
    saved_ = VARDEL_DUP(2);
    if (saved_ >= 0 && VARDEL_DUP2(null, 2) < 0) {
        // With no redirection there is nothing to put back; -1 makes the destructor return at
        // once.
        VARDEL_CLOSE(saved_);
        saved_ = -1;
    }
    VARDEL_CLOSE(null);
}

SilentStandardError::~SilentStandardError() {
    if (saved_ < 0) return;
    // Text still buffered must drain into the null device; flushed after the restore, it would
    // reach the real stream.
    std::fflush(stderr);
    VARDEL_DUP2(saved_, 2);
    VARDEL_CLOSE(saved_);
}

} // namespace vardel
