// Reads what the engine writes to its log while a test runs. The log file is
// opened once per process, so every test of a process uses the same file.
#pragma once

#include "platform/log_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace vardel::test {

// The log file of the test process, removed when the process ends.
inline std::string notationLogPath() {
    static const std::string path = [] {
        if (programPath().empty()) {
            const auto base = std::filesystem::temp_directory_path() /
                              ("vardel_tests_" + std::to_string(::getpid()));
            setProgramPath(base.string());
        }
        return programPath() + ".log";
    }();
    struct Remover {
        ~Remover() {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    };
    static const Remover remover;
    return path;
}

// Turns logging on for its lifetime and returns what was written since.
class LogCapture {
  public:
    LogCapture() : path_(notationLogPath()), start_(fileSize()) { loggingEnabled = true; }
    ~LogCapture() { loggingEnabled = false; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const {
        std::ifstream in(path_, std::ios::binary);
        if (!in) return {};
        in.seekg(static_cast<std::streamoff>(start_));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::uintmax_t fileSize() const {
        std::error_code error;
        const auto size = std::filesystem::file_size(path_, error);
        return error ? 0 : size;
    }

    std::string path_;
    std::uintmax_t start_;
};

} // namespace vardel::test
