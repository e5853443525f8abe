// The protocol base: line input and output with their log entries.
#include "frontend/protocol.h"

#include "platform/console.h"
#include "platform/log_file.h"
#include "search/tablebase.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace vardel {

namespace {

constexpr std::uint32_t MOVETIME_MARGIN_MAX = 20;

std::mutex outputMutex; // keeps lines of the two threads whole

} // namespace

// Has to run before any other operation on the three streams, as setvbuf requires; run calls it
// ahead of its first read.
void makeStreamsUnbuffered() {
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

void Protocol::sendLine(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    // The entry is written under the same lock, so the log keeps the lines
    // in the order they went out, also against the lines read meanwhile.
    const std::string entry = "out: " + line;
    std::lock_guard guard(outputMutex);
    writeOutput(line.data(), line.size());
    logText(entry);
}

bool Protocol::readLine(std::string& line) {
    for (;;) {
        line.clear();
        std::size_t length = 0; // characters of the line, however many are kept
        int last = EOF;
        int c;
        while ((c = readInputByte()) != EOF && c != '\n') {
            if (line.size() <= MAX_LINE_LENGTH) line.push_back(static_cast<char>(c));
            ++length;
            last = c;
        }
        if (c == EOF && length == 0) return false; // end of input
        if (last == '\r') --length;                // a CR before the line feed is no text
        if (line.size() > length) line.resize(length);
        if (line.size() > MAX_LINE_LENGTH) line.resize(MAX_LINE_LENGTH);
        if (line.empty()) continue;
        logText(" in: " + line + "\r\n");
        return true;
    }
}

void Protocol::run() {
    makeStreamsUnbuffered();
    std::string line;
    while (readLine(line)) {
        if (!handleLine(line)) break;
    }
}

// Keeps back a tenth, at most 20 ms: 50 gives 45, 1000 gives 980. Zero or negative input gives 0.
std::uint32_t moveTimeLimit(int milliseconds) {
    if (milliseconds <= 0) return 0;
    const std::uint32_t requested = static_cast<std::uint32_t>(milliseconds);
    std::uint32_t margin = requested / 10;
    if (margin > MOVETIME_MARGIN_MAX) margin = MOVETIME_MARGIN_MAX;
    return requested - margin;
}

// Stops at the first non-digit, so "12x" gives 12; text without a leading number gives 0.
std::int64_t readWholeNumber64(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulated as a negative number, whose range reaches INT64_MIN.
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tests before multiplying, since signed overflow is undefined. Once at INT64_MIN, the
        // value stays there through further digits.
        if (value < (INT64_MIN + digit) / 10)
            value = INT64_MIN;
        else
            value = value * 10 - digit;
    }
    if (negative) return value;
    // INT64_MIN has no positive counterpart, so it becomes INT64_MAX.
    return value == INT64_MIN ? INT64_MAX : -value;
}

int readWholeNumber(std::string_view text) {
    const std::int64_t value = readWholeNumber64(text);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::string tablebaseLoadText(const TablebaseLoad& load) {
    std::string text = "Syzygy: " + std::to_string(load.tables) + " tables found, largest " +
                       std::to_string(load.largest) + " pieces";
    if (load.unusable > 0)
        text += ", " + std::to_string(load.unusable) + " files not usable (named in the log)";
    return text;
}

} // namespace vardel
