// The log file writers.
#include "platform/log_file.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vardel {

std::atomic<bool> loggingEnabled{false};

namespace {

std::string programPathText;
std::FILE* logFile = nullptr;
std::mutex logMutex; // guards opening the file; both threads write

// Opens the file on the first write. A file that cannot be opened ends the
// process with exit code 10, at whatever point in the conversation.
std::FILE* openLog() {
    if (logFile) return logFile;
    std::string name = programPathText + ".log";
    logFile = std::fopen(name.c_str(), "ab");
    if (!logFile) {
        std::fputs("Unable to open log-file: ", stderr);
        std::fputs(name.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(EXIT_LOG_FAILURE);
    }
    return logFile;
}

void writeBytes(const char* data, std::size_t size) {
    if (!loggingEnabled.load(std::memory_order_relaxed)) return;
    std::lock_guard guard(logMutex);
    std::FILE* file = openLog();
    std::fwrite(data, 1, size, file);
    std::fflush(file);
}

} // namespace

void setProgramPath(std::string_view path) {
    programPathText.assign(path);
}

const std::string& programPath() {
    return programPathText;
}

void logText(std::string_view text) {
    writeBytes(text.data(), text.size());
}

void logText(const char* text) {
    logText(std::string_view(text));
}

void logText(const std::string& text) {
    writeBytes(text.data(), text.size());
}

void logNumber(std::int64_t n) {
    char buffer[24];
    int length = std::snprintf(buffer, sizeof buffer, "%" PRId64, n);
    writeBytes(buffer, static_cast<std::size_t>(length));
}

void logReal(double x) {
    char buffer[400];
    int length = std::snprintf(buffer, sizeof buffer, "%lf", x);
    if (length < 0) return;
    if (static_cast<std::size_t>(length) >= sizeof buffer) length = sizeof buffer - 1;
    writeBytes(buffer, static_cast<std::size_t>(length));
}

} // namespace vardel
