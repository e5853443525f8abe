// The log writers: exact bytes, nothing while logging is off.
#include "platform/log_file.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace vardel {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LogFile, WritersWriteExactlyTheirText) {
    // The log stays open for the rest of the process once opened, so this
    // executable uses one file.
    std::string base =
        (std::filesystem::temp_directory_path() / ("vardel_log_test_" + std::to_string(::getpid())))
            .string();
    std::filesystem::remove(base + ".log");
    setProgramPath(base);

    loggingEnabled = false;
    logText("never written");
    EXPECT_FALSE(std::filesystem::exists(base + ".log"));

    loggingEnabled = true;
    logText("%s %d %n\r\n");
    logText(std::string("a string\r\n"));
    logNumber(-42);
    logText(" ");
    logNumber(2147483647);
    logText(" ");
    logReal(3.5);
    logText(" ");
    logReal(-0.0000004);
    loggingEnabled = false;
    logText("off again");
    loggingEnabled = true;
    logText("|Z\xFC");
    loggingEnabled = false;

    EXPECT_EQ(readFile(base + ".log"),
              "%s %d %n\r\na string\r\n-42 2147483647 3.500000 -0.000000|Z\xFC");
    // Windows refuses to remove the file while the log holds it open.
    std::error_code stillOpen;
    std::filesystem::remove(base + ".log", stillOpen);
}

} // namespace
} // namespace vardel
