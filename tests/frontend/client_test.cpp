// A real UCI client: polyglot, which speaks UCI to the engine and XBoard to its
// own caller, completes the handshake and names the engine.
#include "support/engine_process.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vardel {
namespace {

namespace fs = std::filesystem;

const char* const POLYGLOT = "/usr/games/polyglot";

TEST(UciClient, PolyglotCompletesTheHandshake) {
    if (!fs::exists(POLYGLOT)) GTEST_SKIP() << "polyglot is not installed";
    fs::path directory =
        fs::temp_directory_path() / ("vardel_polyglot_" + std::to_string(::getpid()));
    fs::create_directories(directory);
    fs::path engine = fs::absolute(VARDEL_BINARY);
    {
        std::ofstream ini(directory / "vardel.ini");
        ini << "[PolyGlot]\nEngineDir = " << engine.parent_path().string() << "\nEngineCommand = ./"
            << engine.filename().string()
            << "\nLog = false\nBook = false\n[Engine]\nHash = 32\nLogfile = false\n";
    }
    test::EngineProcess client(POLYGLOT, {POLYGLOT, "vardel.ini"}, directory.string());
    ASSERT_TRUE(client.started());
    client.send("xboard");
    client.send("protover 2");
    std::vector<std::string> lines;
    ASSERT_TRUE(client.readUntil("feature done=1", &lines, 20000));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "feature myname=\"Vardel 0.6.34\""),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "feature option=\"Logfile -check 0\""),
              lines.end());
    client.send("quit");
    EXPECT_EQ(client.waitForExit(20000), 0);
    fs::remove_all(directory);
}

} // namespace
} // namespace vardel
