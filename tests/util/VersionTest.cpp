/*
 * Tests ParseVersion, which splits text at dots into at most four numbers read the way atoi reads
 * them, and CompareVersion, which reports whether the second version is newer than the first. The
 * parameter tables trace each rule: unreadable or missing parts become 0, a fourth dot is refused,
 * and comparison returns 1, 0 or -1, or -2 for malformed input.
 */
#include "util/Version.h"

#include <gtest/gtest.h>

#include <array>

namespace {

struct ParseCase {
    const char* text;
    bool ok;
    std::array<int, 4> numbers;
};

class ParseVersionTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseVersionTest, SplitsAtDotsWithAtoiParts) {
    // The array is filled with 9s so that any slot the parser leaves unwritten would show; on
    // success all four slots are checked, and a missing part must read 0.
    int numbers[4] = {9, 9, 9, 9};
    EXPECT_EQ(ParseVersion(GetParam().text, numbers), GetParam().ok);
    if (GetParam().ok) {
        EXPECT_EQ((std::array<int, 4>{numbers[0], numbers[1], numbers[2], numbers[3]}),
                  GetParam().numbers);
    }
}

// In "2.10abc. 7.-1", atoi stops at 'a' for 10, skips the leading space for 7, and reads -1.
// "1..." has three dots and parses, while "1...." has four and fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseVersionTest,
    ::testing::Values(ParseCase{"1.2", true, {1, 2, 0, 0}},
                      ParseCase{"1.2.3.4", true, {1, 2, 3, 4}},
                      ParseCase{"1.x.3", true, {1, 0, 3, 0}},
                      ParseCase{"2.10abc. 7.-1", true, {2, 10, 7, -1}},
                      ParseCase{"", true, {0, 0, 0, 0}},
                      // a fourth dot is refused
                      ParseCase{"1.2.3.4.5", false, {}}, ParseCase{"1...", true, {1, 0, 0, 0}},
                      ParseCase{"1....", false, {}}));

TEST(ParseVersion, RefusesNull) {
    int numbers[4];
    EXPECT_FALSE(ParseVersion(nullptr, numbers));
}

struct CompareCase {
    const char* a;
    const char* b;
    int expected;
};

class CompareVersionTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareVersionTest, AnswersWhetherBIsNewer) {
    EXPECT_EQ(CompareVersion(GetParam().a, GetParam().b), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareVersionTest,
    ::testing::Values(CompareCase{"1.0.0.6", "1.0.0.7", 1}, CompareCase{"1.0.0.6", "1.0.0.6", 0},
                      CompareCase{"1.0.0.6", "1.0.0", -1}, CompareCase{"1.0.0.6", "1.0.0.256", 1},
                      CompareCase{"1.0.0.6", "2", 1}, CompareCase{"1.0.0.6", "1.0.0.6\r\n", 0},
                      // parts compare as unsigned numbers: atoi's -1 is the largest
                      CompareCase{"1.0.0.6", "1.0.0.-1", 1},
                      CompareCase{"1.0.0.6", "1.0.0.4294967295", 1},
                      // malformed input on either side: -2
                      CompareCase{"1.0.0.6", "0.9", -2}, CompareCase{"1.0.0.6", "v1.0.0.7", -2},
                      CompareCase{"1.0.0.6", " 1.0.0.7", -2},
                      CompareCase{"1.0.0.6", "1.0.0.6.1", -2}, CompareCase{"1.0.0.6", "", -2},
                      CompareCase{"0.1", "1.0.0.7", -2}, CompareCase{"1.0.0.6", nullptr, -2},
                      CompareCase{nullptr, "1.0.0.6", -2}));

}  // namespace
