/*
 * Tests GameEntry: ParseLoginString takes gkey and skey from a login string's query into fixed
 * 64-byte fields, and QueryChatURL sends a signed request to the API host named by
 * VEXLIN_API_HOST. The request tests point that variable at FakeGameEntryApi, which answers only
 * when the sign matches the parameters as they arrived, and then compare the exact query the fake
 * recorded. A refused request must log the failure line with the full request URL.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeGameEntryApi.h"
#include "support/LoggingTest.h"
#include "support/ScopedEnv.h"
#include "service/GameEntry.h"

namespace {

using Lines = std::vector<std::string>;

// 63 bytes plus the terminator fill a 64-byte key field exactly; 64 bytes do not fit.
const std::string kLong63(63, 'g');
const std::string kLong64(64, 'g');

struct LoginCase {
    const char* name;
    std::string loginString;
    std::string gkey;
    std::string skey;
};

class ParseLoginStringTest : public ::testing::TestWithParam<LoginCase> {};

TEST_P(ParseLoginStringTest, TakesTheKeysFromTheQuery) {
    GameEntry entry;
    EXPECT_TRUE(entry.ParseLoginString(GetParam().loginString.c_str()));
    // The key fields are read directly as terminated strings.
    EXPECT_EQ(std::string(entry.m_szGKey), GetParam().gkey);
    EXPECT_EQ(std::string(entry.m_szSKey), GetParam().skey);
}

// A value is cut at "&" or "#" but may hold further "?"; a token with a second "=" or an empty
// value leaves the earlier key in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseLoginStringTest,
    ::testing::Values(
        // the query of the game page address, with or without the address before it
        LoginCase{"AfterOtherParameters", "http://game.test/play.php?a=1&gkey=qv&skey=7", "qv",
                  "7"},
        LoginCase{"RightAfterTheQuestionMark", "http://game.test/play.php?gkey=qv&skey=7", "qv",
                  "7"},
        LoginCase{"QueryOnly", "skey=7&gkey=qv", "qv", "7"},
        LoginCase{"OnlyTheFirstQuestionMarkCounts", "http://g.test/p?gkey=q?v&skey=7", "q?v", "7"},
        LoginCase{"FragmentIsNotQuery", "http://g.test/p?gkey=qv&skey=7#top", "qv", "7"},
        LoginCase{"FragmentWithoutQuestionMark", "gkey=qv#skey=7", "qv", ""},
        // missing keys are empty; names are case-sensitive
        LoginCase{"NoQuery", "http://game.test/play.php", "", ""}, LoginCase{"Empty", "", "", ""},
        LoginCase{"NoSkey", "http://game.test/play.php?gkey=qv", "qv", ""},
        LoginCase{"UpperCaseNames", "http://game.test/play.php?GKEY=qv&SKEY=7", "", ""},
        // the last of several wins, but only a token of exactly one "=" counts
        LoginCase{"LastWins", "?gkey=a&gkey=b", "b", ""},
        LoginCase{"TwoEqualsIgnored", "?gkey=a&gkey=1=2", "a", ""},
        LoginCase{"NoValueIgnored", "?gkey=a&gkey=", "a", ""},
        LoginCase{"EmptyNameHarmless", "?=v&gkey=qv", "qv", ""},
        // values are kept as they stand
        LoginCase{"EncodedValue", "?gkey=a%20b&skey=%E4", "a%20b", "%E4"},
        LoginCase{"ChineseValue", "?gkey=潮汐", "潮汐", ""},
        // a key must fit its 64-byte field whole, or it is not taken
        LoginCase{"LongestKeys", "?gkey=" + kLong63 + "&skey=" + kLong63, kLong63, kLong63},
        LoginCase{"GkeyTooLong", "?gkey=" + kLong64 + "&skey=7", "", "7"},
        LoginCase{"SkeyTooLong", "?gkey=qv&skey=" + kLong64, "qv", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseLoginString, RefusesANullString) {
    GameEntry entry;
    EXPECT_FALSE(entry.ParseLoginString(nullptr));
}

// A key absent from the new string is cleared, not kept from the previous parse.
TEST(ParseLoginString, ANewLoginStringReplacesBothKeys) {
    GameEntry entry;
    entry.ParseLoginString("?gkey=a&skey=b");
    entry.ParseLoginString("?gkey=c");
    EXPECT_EQ(std::string(entry.m_szGKey), "c");
    EXPECT_EQ(std::string(entry.m_szSKey), "");
}

TEST(GameEntry, StartsWithEmptyKeys) {
    const GameEntry entry;
    EXPECT_EQ(std::string(entry.m_szGKey), "");
    EXPECT_EQ(std::string(entry.m_szSKey), "");
}

const char* const kChatRoom = "http://chat.test/room?id=7";

struct RequestCase {
    const char* name;
    std::string loginString;
    std::string query;
};

class QueryChatURLTest : public LoggingTest, public ::testing::WithParamInterface<RequestCase> {
protected:
    FakeGameEntryApi m_api;
    // Declared after m_api so the fake exists when its host is read; the variable is restored when
    // the fixture is destroyed.
    ScopedEnv m_host{"VEXLIN_API_HOST", m_api.Host().c_str()};
};

// The fake API answers the chat room only when the sign matches the values as they arrived.
TEST_P(QueryChatURLTest, SendsTheSignedRequest) {
    // The reply is fixed; only a correct sign makes /client.html return it instead of the
    // sign-mismatch error.
    m_api.SetReply(std::string(R"({"errno":"0","data":{"gsurl":")") + kChatRoom + R"("}})");
    GameEntry entry;
    entry.ParseLoginString(GetParam().loginString.c_str());
    EXPECT_EQ(entry.QueryChatURL(), kChatRoom);
    // The recorded query is the raw one, so the escaping and the sign are checked exactly as sent.
    EXPECT_EQ(m_api.LastQuery(), GetParam().query);
    EXPECT_EQ(LogLines(), Lines{});
}

// platform and type are constant in every request, skey always carries an "s" prefix even when
// empty, and each sign value is the fixed digest expected for that query.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryChatURLTest,
    ::testing::Values(
        // skey goes with an "s" before it, as it stands in the sign input
        RequestCase{"Keys", "http://game.test/play.php?a=1&gkey=qv&skey=7",
                    "platform=121135&gkey=qv&skey=s7&type=2&sign=42fe4fecedf6a6e59c15836a53608aa9"},
        RequestCase{"NoSkey", "http://game.test/play.php?gkey=qv",
                    "platform=121135&gkey=qv&skey=s&type=2&sign=dab6b072c8cdcbda603f27a29cb34658"},
        RequestCase{"NoKeys", "http://game.test/play.php",
                    "platform=121135&gkey=&skey=s&type=2&sign=ab361e9eb444663ab435f534501cda76"},
        // bytes that cannot stand in an address are escaped, and signed escaped
        RequestCase{"SpaceAndLineBreak", "?gkey=a b&skey=x\r\ny",
                    "platform=121135&gkey=a%20b&skey=sx%0D%0Ay&type=2"
                    "&sign=bfc647008420d33521c57e4459b72a13"},
        RequestCase{"Chinese", "?gkey=中文&skey=7",
                    "platform=121135&gkey=%E4%B8%AD%E6%96%87&skey=s7&type=2"
                    "&sign=9b6ae1d030c892a9abc4e8bdd68b7834"},
        RequestCase{
            "PercentAsItStands", "?gkey=a%2Fb&skey=7",
            "platform=121135&gkey=a%2Fb&skey=s7&type=2&sign=e2fd3e21e6a74be7bc27915d0a768d2c"},
        // the longest keys sign whole, however long the sign input grows
        RequestCase{"LongestKeys", "?gkey=" + kLong63 + "&skey=" + std::string(63, 'k'),
                    "platform=121135&gkey=" + kLong63 + "&skey=s" + std::string(63, 'k') +
                        "&type=2&sign=7e44f2d939d41982d4c210182c1917fe"}),
    [](const auto& info) { return std::string(info.param.name); });

using QueryChatURLRefusedTest = LoggingTest;

TEST_F(QueryChatURLRefusedTest, LogsTheRequestUrl) {
    FakeGameEntryApi api;
    const ScopedEnv host("VEXLIN_API_HOST", api.Host().c_str());
    // errno "3" refuses the request even though the sign holds.
    api.SetReply(R"({"errno":"3","errmsg":"no such player"})");
    GameEntry entry;
    entry.ParseLoginString("?gkey=qv&skey=7");
    EXPECT_EQ(entry.QueryChatURL(), "");
    // The logged URL is the host plus /client.html and the whole signed query, rebuilt here from
    // what the fake recorded.
    EXPECT_EQ(LogLines(),
              Lines{"读取聊天网址失败1！" + api.Url("/client.html?" + api.LastQuery())});
}

}  // namespace
