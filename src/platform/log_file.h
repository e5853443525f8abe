// The optional log file: the engine's diary of the conversation and its own
// remarks. Every writer does nothing while logging is off. The file is named
// after the program's invocation name plus ".log", opened for appending at the
// first write and flushed after every write. Texts are written as they stand,
// never used as format strings; callers supply their own line ends (CR LF).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace vardel {

// Set by -log and by the UCI option "Logfile"; read by both threads.
extern std::atomic<bool> loggingEnabled;

// The first command-line word; the log file is programPath + ".log".
void setProgramPath(std::string_view path);
const std::string& programPath();

void logText(std::string_view text);
void logText(const char* text);
void logText(const std::string& text);
// Decimal, as "%d" prints it; node counts need the full 64 bits.
void logNumber(std::int64_t n);
void logReal(double x);

// Exit code when the log file cannot be opened.
inline constexpr int EXIT_LOG_FAILURE = 10;

} // namespace vardel
