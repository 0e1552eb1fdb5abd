#include <gtest/gtest.h>

#include <string>

#include "service/MD5Hex.h"

namespace {

struct DigestCase {
    std::string input;
    const char* hex;
};

class MD5HexTest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(MD5HexTest, WritesLowercaseHexAndATerminator) {
    char out[40];
    std::string(sizeof out, 'x').copy(out, sizeof out);
    EXPECT_EQ(MD5Hex(out, GetParam().input.data(), GetParam().input.size()), out);
    EXPECT_EQ(std::string(out, 33), std::string(GetParam().hex) + '\0');
    EXPECT_EQ(out[33], 'x') << "written past the terminator";
}

INSTANTIATE_TEST_SUITE_P(
    Rfc1321, MD5HexTest,
    ::testing::Values(DigestCase{"a", "0cc175b9c0f1b6a831c399e269772661"},
                      DigestCase{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                      DigestCase{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                      DigestCase{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
                      DigestCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                                 "d174ab98d277d9f5a5611c2c9f419d9f"},
                      DigestCase{"1234567890123456789012345678901234567890"
                                 "1234567890123456789012345678901234567890",
                                 "57edf4a22be3c955ac49da2e2107b67a"}));

// the length counts, not a terminator: an embedded NUL is digested too
INSTANTIATE_TEST_SUITE_P(Bytes, MD5HexTest,
                         ::testing::Values(DigestCase{std::string("a\0b", 3),
                                                      "70350f6027bce3713f6b76473084309b"}));

TEST(MD5Hex, RefusesANullOutput) { EXPECT_EQ(MD5Hex(nullptr, "abc", 3), nullptr); }

struct RefusedCase {
    const char* name;
    const char* input;
    std::size_t len;
};

class MD5HexRefusesTest : public ::testing::TestWithParam<RefusedCase> {};

// nothing to digest: null, and the buffer stays as it was
TEST_P(MD5HexRefusesTest, ReturnsNullAndLeavesTheBuffer) {
    char out[33];
    std::string(sizeof out, 'x').copy(out, sizeof out);
    EXPECT_EQ(MD5Hex(out, GetParam().input, GetParam().len), nullptr);
    EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, 'x'));
}

INSTANTIATE_TEST_SUITE_P(Cases, MD5HexRefusesTest,
                         ::testing::Values(RefusedCase{"NullInput", nullptr, 3},
                                           RefusedCase{"ZeroLength", "abc", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
