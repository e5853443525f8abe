// Reading keys and numbers from command texts.
#include "frontend/uci_protocol.h"

#include <gtest/gtest.h>

namespace vardel {
namespace {

// Three table-driven tests call the text parsers directly on literal strings, with no engine
// running. Each row has its own trace and a non-fatal check, so one run names every row that
// fails. The parsers signal no error: an absent key reads as an empty word and text without
// leading digits as 0, which a caller cannot tell from a real "0".
TEST(GetToken, ReadsTheWordAfterTheKey) {
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    };
    // In "xdepth 7" the key matches at offset 1 and the 7 is still read; in "name  Hash" the
    // second blank ends the word before it begins.
    const Case cases[] = {
        {"name Hash value 32", "name", "Hash"},
        {"name Hash value 32", "value", "32"},
        {"wtime 1000 btime 2000 winc 10", "btime", "2000"},
        {"name Logfile value true", "value", "true"},
        {"depth", "depth", ""},  // key at the end: no value
        {"depth ", "depth", ""}, // key and a blank at the end
        {"wtime 1000 ponder", "ponder", ""},
        {"movetime 500", "depth", ""}, // absent
        {"xdepth 7", "depth", "7"},    // plain substring search
        {"name  Hash", "name", ""},    // exactly one blank is skipped
        {"", "name", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.key);
        EXPECT_EQ(getToken(c.text, c.key), c.value);
    }
}

TEST(ReadWholeNumber, LeadingDigitsWithOptionalSign) {
    struct Case {
        const char* text;
        int value;
    };
    // Values out of range clamp to the int limits instead of wrapping, and a leading blank is not
    // skipped, so " 5" gives 0.
    const Case cases[] = {
        {"32", 32},
        {"-5", -5},
        {"+7", 7},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {" 5", 0},
        {"2147483647", 2147483647},
        {"99999999999999999999", 2147483647},
        {"-99999999999999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readWholeNumber(c.text), c.value);
    }
}

TEST(ReadWholeNumber, SixtyFourBitsForNodeCounts) {
    struct Case {
        const char* text;
        std::int64_t value;
    };
    // 4294967296 is 2^32, which would become 0 if cut to 32 bits; 9223372036854775808 is one past
    // the maximum and clamps.
    const Case cases[] = {
        {"4294967296", 4294967296},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", INT64_MAX},
        {"99999999999999999999999", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"-99999999999999999999999", INT64_MIN},
        {"12x", 12},
        {"x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readWholeNumber64(c.text), c.value);
    }
}

} // namespace
} // namespace vardel
