#include "util/Text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

TEST(Utf16Length, CountsSurrogatePairsAsTwoUnits) {
    EXPECT_EQ(Utf16Length(""), 0u);
    EXPECT_EQ(Utf16Length("abc"), 3u);
    EXPECT_EQ(Utf16Length("潮汐"), 2u);
    EXPECT_EQ(Utf16Length("\xF0\x9F\x8C\x8A"), 2u);  // U+1F30A, outside the basic plane
    EXPECT_EQ(Utf16Length("\xFF\xFE"), 2u);          // malformed bytes count one each
    EXPECT_EQ(Utf16Length("\xF0\x87\x8D\xA9"), 4u);  // an overlong form too
}

struct SequenceCase {
    const char* text;
    std::size_t length;
};

class Utf8SequenceLengthTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(Utf8SequenceLengthTest, TakesOnlyWellFormedSequences) {
    EXPECT_EQ(Utf8SequenceLength(GetParam().text, 0), GetParam().length) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8SequenceLengthTest,
    ::testing::Values(
        // well-formed: the lowest and highest of each length and each lead's edge
        SequenceCase{"a", 1}, SequenceCase{"\xC2\x80", 2}, SequenceCase{"\xDF\xBF", 2},
        SequenceCase{"\xE0\xA0\x80", 3}, SequenceCase{"\xED\x9F\xBF", 3},
        SequenceCase{"\xEE\x80\x80", 3}, SequenceCase{"\xF0\x90\x80\x80", 4},
        SequenceCase{"\xF4\x8F\xBF\xBF", 4},
        // malformed: one byte each, so that every byte becomes one "?" and one unit
        SequenceCase{"\xC0\x80", 1},          // overlong two-byte form
        SequenceCase{"\xE0\x80\x80", 1},      // overlong three-byte form
        SequenceCase{"\xF0\x87\x8D\xA9", 1},  // overlong four-byte form of U+7369
        SequenceCase{"\xED\xA0\x80", 1},      // a surrogate
        SequenceCase{"\xF4\x90\x80\x80", 1},  // past U+10FFFF
        SequenceCase{"\xF5\x80\x80\x80", 1},  // no lead byte at all
        SequenceCase{"\xE6\xBD", 1},          // cut short
        SequenceCase{"\xE6\xBD?", 1}));

struct TruncateCase {
    const char* text;
    std::size_t maxUnits;
    const char* expected;
};

class TruncateUtf16Test : public ::testing::TestWithParam<TruncateCase> {};

TEST_P(TruncateUtf16Test, NeverSplitsACharacter) {
    EXPECT_EQ(TruncateUtf16(GetParam().text, GetParam().maxUnits), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TruncateUtf16Test,
    ::testing::Values(TruncateCase{"abcdef", 4, "abcd"}, TruncateCase{"abc", 10, "abc"},
                      TruncateCase{"潮汐涨落", 3, "潮汐涨"},
                      // a surrogate pair does not fit in the one unit left
                      TruncateCase{"a\xF0\x9F\x8C\x8A", 2, "a"},
                      TruncateCase{"a\xF0\x9F\x8C\x8A", 3, "a\xF0\x9F\x8C\x8A"},
                      // a three-byte character cut short is one malformed byte per unit
                      TruncateCase{"\xE6\xBD", 1, "\xE6"}));

struct EscapeCase {
    const char* text;
    const char* expected;
};

class EscapeUrlBytesTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeUrlBytesTest, EscapesOnlyBytesThatCannotStandInAnAddress) {
    EXPECT_EQ(EscapeUrlBytes(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeUrlBytesTest,
    ::testing::Values(
        // address characters, '%' among them, go as they stand
        EscapeCase{"http://h/p.php?a=1&b=%41#x", "http://h/p.php?a=1&b=%41#x"},
        // control characters, space and DEL
        EscapeCase{"a b\r\nc\x7F", "a%20b%0D%0Ac%7F"},
        // bytes of 0x80 and above: UTF-8 text
        EscapeCase{"潮", "%E6%BD%AE"},
        EscapeCase{"", ""}));

TEST(EscapeUrlBytes, EscapingTwiceChangesNothing) {
    const std::string once = EscapeUrlBytes("x y\n潮");
    EXPECT_EQ(EscapeUrlBytes(once), once);
}

TEST(UrlScheme, IsWhatComesBeforeTheSlashesInLowerCase) {
    const struct {
        const char* url;
        const char* scheme;
    } cases[] = {
        {"https://h/p", "https"}, {"HTTP://h:80", "http"}, {"FiLe:///etc", "file"},
        {"127.0.0.1:8080/p", ""}, {"h/p?to=http://x", ""},  {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlScheme(c.url), c.scheme) << c.url;
}

TEST(ByteCountText, StepsBy1024) {
    const struct {
        long long bytes;
        const char* text;
    } cases[] = {
        {0, "0 字节"},           {1023, "1023 字节"},      {1024, "1 KB"},
        {1048575, "1023 KB"},    {1048576, "1.0 MB"},     {3355443, "3.2 MB"},
        {13107200, "12.5 MB"},
    };
    for (const auto& c : cases) EXPECT_EQ(ByteCountText(c.bytes), c.text) << c.bytes;
}

TEST(LocalTimeText, NamesTheDayAndMinuteOnThePlayersClock) {
    const char* zone = std::getenv("TZ");
    const std::string saved = zone != nullptr ? zone : "";
    setenv("TZ", "CST-8", 1);  // China's time, named without a zone database
    tzset();
    EXPECT_EQ(LocalTimeText(1800000000), "1月15日 16:00");  // 08:00 UTC
    if (zone != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
