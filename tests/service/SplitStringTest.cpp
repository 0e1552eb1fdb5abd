/*
 * Parameterized tests of SplitString: each case gives a text, a separator and the tokens expected,
 * and the case's name becomes the test's name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/SplitString.h"

namespace {

struct SplitCase {
    const char* name;
    std::string text;
    std::string separator;
    std::vector<std::string> tokens;
};

class SplitStringTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringTest, GivesTheTokensInOrder) {
    // The stale token checks that none of the vector's earlier contents remain after the split.
    std::vector<std::string> tokens{"left over"};
    SplitString(GetParam().text, GetParam().separator, tokens);
    EXPECT_EQ(tokens, GetParam().tokens);
}

// In "&&" three tokens stand around the two separators, all empty, and only the trailing one is
// dropped, giving two; "a::b:c" splits only at the full "::", so "b:c" stays whole.
INSTANTIATE_TEST_SUITE_P(Cases, SplitStringTest,
                         ::testing::Values(
                             // plain splitting
                             SplitCase{"Three", "a&b&c", "&", {"a", "b", "c"}},
                             SplitCase{"NoSeparator", "abc", "&", {"abc"}},
                             SplitCase{"LongSeparator", "a::b:c", "::", {"a", "b:c"}},
                             // empty tokens stay, except a trailing one
                             SplitCase{"EmptyBetween", "a&&b", "&", {"a", "", "b"}},
                             SplitCase{"EmptyFirst", "&a", "&", {"", "a"}},
                             SplitCase{"TrailingSeparator", "a&", "&", {"a"}},
                             SplitCase{"OnlySeparators", "&&", "&", {"", ""}},
                             SplitCase{"EmptyText", "", "&", {}},
                             // an empty separator cannot split
                             SplitCase{"EmptySeparator", "ab", "", {"ab"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
