// libFuzzer target for the UCI command handler: any bytes, split into lines,
// are handled as GUI lines. Commands that start searches or resize the table
// are left out (they are covered by the process tests); everything else
// (positions with any FEN and move list, options, unknown words) must leave
// a consistent board.
#include "board/game.h"
#include "board/position.h"
#include "engine/engine.h"
#include "frontend/uci_protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool searches(std::string_view line) {
    const std::string_view command = line.substr(0, line.find(' '));
    return command == "go" || command == "ponderhit" || command == "quit" ||
           line.find("Hash") != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vardel;
    // One engine and conversation for the whole run, as in the engine
    // program; never destroyed, so that no search thread ends at exit.
    static Engine* engine = new Engine();
    static UciProtocol* uci = [] {
        // The conversation's answers are not wanted on the fuzzer's output.
        if (!std::freopen("/dev/null", "w", stdout)) std::abort();
        auto* conversation = new UciProtocol(*engine);
        conversation->handleLine("isready");
        return conversation;
    }();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        std::string line(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        if (line.empty() || searches(line)) continue;
        uci->handleLine(line);
        if (!engine->position.isConsistent()) std::abort();
    }
    return 0;
}
