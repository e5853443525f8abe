// The protocol base: the line-level conversation with the GUI and the listener
// through which the search reports. UciProtocol and XboardProtocol give the
// lines their meaning.
#pragma once

#include "board/move.h"
#include "engine/engine.h"
#include "search/search_listener.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vardel {

struct TablebaseLoad;

// Longest input line kept; the rest of a longer line is dropped.
inline constexpr std::size_t MAX_LINE_LENGTH = 9999;

class Protocol : public SearchListener {
  public:
    // The conversation runs the engine it is given, which outlives it.
    // A conversation plays standard chess until it is told otherwise.
    explicit Protocol(Engine& engine) : engine_(engine) {
        engine.variant = Engine::Variant::STANDARD;
    }
    virtual ~Protocol() = default;

    // Writes text plus one line feed to standard output in one write, flushed
    // at once, and logs it as an "out: " entry. Safe from either thread.
    virtual void sendLine(std::string_view text);
    // Reads the next non-empty line (without its line feed and a CR before
    // it) and logs it as a " in: " entry. False at the end of input.
    virtual bool readLine(std::string& line);
    // Handles one line; false ends the conversation.
    virtual bool handleLine(const std::string& line) = 0;
    // Reads and handles lines until the handler or the end of input ends it.
    virtual void run();

  protected:
    Engine& engine_;
};

// A decimal whole number from the leading characters (optional sign, then
// digits); no digits read as 0. Values beyond the int range saturate.
int readWholeNumber(std::string_view text);
// The same in 64 bits ("go nodes" takes counts up to 2^63 - 1).
std::int64_t readWholeNumber64(std::string_view text);

// The limit a fixed time per move ("go movetime", "st") gives the clock: a
// little earlier, so that the answer reaches the GUI within the time as the
// GUI measures it (the clock is polled every 4096 nodes and the answer has to
// travel through the pipe). 0 or less gives 0.
std::uint32_t moveTimeLimit(int milliseconds);

// Switches the standard streams to unbuffered, as the conversation needs.
void makeStreamsUnbuffered();

// What loading endgame tables found, as both conversations tell the GUI:
// "Syzygy: 70 tables found, largest 4 pieces" (with the number of refused
// files when there are any).
std::string tablebaseLoadText(const TablebaseLoad& load);

} // namespace vardel
