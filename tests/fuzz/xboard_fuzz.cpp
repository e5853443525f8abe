// libFuzzer target for the XBoard command handler: any bytes, split into
// lines, are handled as GUI lines. The conversation stays in force mode
// (commands that leave it or start a search are left out; the process tests
// cover them), so every move is checked, played and recorded without a
// search, and take-backs, side changes, set-ups, clocks and reports run on
// whatever the lines left. The board must stay consistent throughout.
#include "board/game.h"
#include "board/position.h"
#include "engine/engine.h"
#include "frontend/startup.h"
#include "frontend/xboard_protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool leavesForceMode(std::string_view line) {
    const std::string_view command = line.substr(0, line.find(' '));
    return command == "go" || command == "new" || command == "analyze" || command == "quit";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vardel;
    // One engine and conversation for the whole run, as in the engine
    // program; never destroyed, so that no search thread ends at exit.
    static Engine* engine = new Engine();
    static XboardProtocol* xboard = [] {
        // The conversation's answers are not wanted on the fuzzer's output.
        if (!std::freopen("/dev/null", "w", stdout)) std::abort();
        initEngine(*engine);
        return new XboardProtocol(*engine);
    }();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        std::string line(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        if (line.empty() || leavesForceMode(line)) continue;
        xboard->handleLine(line); // a resignation only ends a real conversation
        if (!engine->position.isConsistent() || !xboard->forceMode.load()) std::abort();
    }
    return 0;
}
