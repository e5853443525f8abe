// Table sizes from megabytes, and allocation.
#include "search/transposition_table.h"

#include <gtest/gtest.h>

namespace vardel {
namespace {

// The expected counts fit 18 bytes per entry, rounded down to a power of two after one megabyte is
// added. So 8 becomes 9 MB, exactly 524288 entries, while 16 becomes 17 MB, room for 990321 and
// again 524288. At 17 the sum reaches 18 MB and the table doubles.
TEST(TableSize, CommandLineRuleAddsOneMegabyte) {
    struct Case {
        std::uint64_t megabytes;
        std::int64_t entries;
    };
    const Case cases[] = {{0, 32768},
                          {1, 65536},
                          {8, 524288},
                          {15, 524288},
                          {16, 524288},
                          {17, 1048576},
                          {18, 1048576},
                          {32, 1048576},
                          {64, 2097152},
                          {128, 4194304},
                          {256, 8388608},
                          {4094, 134217728},
                          // Beyond 4 GB the sizes no longer wrap.
                          {4095, 134217728},
                          {8191, 268435456},
                          {65536, 2147483648}};
    for (const Case& c : cases) {
        // Adds the megabyte value to a failure message, since the loop shares one expectation
        // among all rows.
        SCOPED_TRACE(c.megabytes);
        EXPECT_EQ(entriesForCommandLineMegabytes(c.megabytes), c.entries);
    }
}

// Without the added megabyte each step comes one later than on the command line: 18 rather than 17
// is the first size to give 1048576 entries, and 0 gives no entries at all.
TEST(TableSize, OptionRuleDoesNotAddOne) {
    struct Case {
        std::uint64_t megabytes;
        std::int64_t entries;
    };
    const Case cases[] = {
        {0, 0},        {1, 32768},     {16, 524288},      {17, 524288},      {18, 1048576},
        {32, 1048576}, {256, 8388608}, {4096, 134217728}, {8192, 268435456}, {65536, 2147483648}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.megabytes);
        EXPECT_EQ(entriesForOptionMegabytes(c.megabytes), c.entries);
    }
}

TEST(TableSize, LargestPowerOfTwo) {
    EXPECT_EQ(largestPowerOfTwoAtMost(0), 0);
    EXPECT_EQ(largestPowerOfTwoAtMost(1), 1);
    // 17 MB divided by 18 bytes, rounded down; the next value is the same for 1 MB.
    EXPECT_EQ(largestPowerOfTwoAtMost(990321), 524288);
    EXPECT_EQ(largestPowerOfTwoAtMost(58254), 32768);
    EXPECT_EQ(largestPowerOfTwoAtMost(0xFFFFFFFFu), std::int64_t{1} << 31);
    // Capped where the low half of the key no longer indexes the table.
    EXPECT_EQ(largestPowerOfTwoAtMost(UINT64_MAX), MAX_HASH_ENTRIES);
}

TEST(TranspositionTable, StartsWithTheDefaultSizeAndResizesEmpty) {
    EXPECT_EQ(DEFAULT_HASH_ENTRIES, 524288);
    TranspositionTable table;
    // Fatal on failure, because the checks further down read through the entries.
    ASSERT_TRUE(table.hasStorage());
    EXPECT_EQ(table.count, 524288);

    table.resize(1024);
    ASSERT_TRUE(table.hasStorage());
    EXPECT_EQ(table.count, 1024);
    for (std::int64_t i = 0; i < table.count; ++i)
        EXPECT_EQ(table.entries[i].bound, BOUND_EMPTY);

    // Dirties an entry and the age first, so that clear has something to undo.
    table.entries[5].bound = BOUND_EXACT;
    table.age = 7;
    table.clear();
    EXPECT_EQ(table.entries[5].bound, BOUND_EMPTY);
    EXPECT_EQ(table.age, 0);
}

TEST(TranspositionTable, ZeroEntriesLeaveNoStorage) {
    TranspositionTable table;
    table.resize(0);
    EXPECT_FALSE(table.hasStorage());
    // A table left without storage can still be given some by a later resize.
    table.resize(65536);
    EXPECT_TRUE(table.hasStorage());
}

TEST(TranspositionTable, AgeWraps) {
    TranspositionTable table;
    table.resize(16);
    // The highest value eight bits hold, so the next search must bring the age back to 0.
    table.age = 255;
    table.newSearch();
    EXPECT_EQ(table.age, 0);
}

// The share written by this search, over the first 1000 entries (all of a
// smaller table): entries of earlier searches and entries past the sample
// do not count.
TEST(TranspositionTable, UsedPermilleCountsThisSearchsEntriesOfTheSample) {
    TranspositionTable table;
    table.resize(4096);
    EXPECT_EQ(table.usedPermille(), 0);
    table.newSearch();
    for (int i = 0; i < 300; ++i) {
        table.entries[i].bound = BOUND_LOWER;
        table.entries[i].age = table.age;
    }
    table.entries[300].bound = BOUND_EXACT; // an earlier search's
    // The subtraction is done in int; the cast brings it back to the entry's eight bits.
    table.entries[300].age = static_cast<std::uint8_t>(table.age - 1);
    table.entries[2000].bound = BOUND_EXACT; // beyond the sample
    table.entries[2000].age = table.age;
    // 300 matching entries in a sample of 1000; counting either of the two extra ones would give
    // 301.
    EXPECT_EQ(table.usedPermille(), 300);
    // Moving the age on is enough to turn all entries written so far into old ones, with no
    // clearing.
    table.newSearch();
    EXPECT_EQ(table.usedPermille(), 0);

    table.resize(500);
    table.entries[0].bound = BOUND_UPPER;
    table.entries[0].age = table.age;
    // The divisor is the table's own size here: 1 of 500 entries is 2 per thousand.
    EXPECT_EQ(table.usedPermille(), 2);
}

} // namespace
} // namespace vardel
