/*
 * Tests the operator's game-facing HTTP pages in this process, each test on its own
 * RunningOperator. GameEntry turns a login string into a chat address against a live operator.
 * /client.html must check a signature and answer with JSON. The HTML pages must show what they
 * were opened with, and near-miss paths must get 404. A signed request is built by putting, in
 * place of "{sign}", the MD5 hex digest of the signed text, "#" and kSignKey.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "RunningOperator.h"
#include "service/GameEntry.h"
#include "service/MD5Hex.h"
#include "support/ScopedEnv.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The key the operator is expected to check signs with; SignedQuery appends it after "#".
constexpr char kSignKey[] = "5d0c3a9e7b1f48c2a6e4d8b0f3c7a915";

// MD5Hex fills 32 hex characters, and the zeroed 33rd byte ends the C string before it is copied
// into the returned string.
std::string Md5(const std::string& text) {
    char hex[33] = {};
    MD5Hex(hex, text.data(), text.size());
    return hex;
}

// On a parse failure this returns a null Value instead of throwing, so the isObject assertions
// fail and show the body.
Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return {};
    return value;
}

// The client's own request, from the keys of a game address to the chat page.
TEST(GameEntryApiTest, AnswersTheClientsSignedRequestWithTheChatPage) {
    RunningOperator server;
    // Points GameEntry at this operator for the rest of the test through the environment, so
    // QueryChatURL asks this server.
    const ScopedEnv apiHost("VEXLIN_API_HOST", server.Url().c_str());
    const struct {
        std::string loginString;
        std::string chatQuery;
    } cases[] = {{"/game/GameLogin.php?gkey=qv&skey=0123abcd", "gkey=qv&skey=0123abcd"},
                 // bytes the client escapes are signed, and handed back, escaped
                 {"?gkey=潮汐&skey=a b", "gkey=%E6%BD%AE%E6%B1%90&skey=a%20b"}};
    // A fresh GameEntry for each case. In the second case the UTF-8 bytes of gkey come back
    // percent-encoded and the space becomes %20, both in the signed request and in the chat
    // address.
    for (const auto& c : cases) {
        GameEntry entry;
        entry.ParseLoginString(c.loginString.c_str());
        EXPECT_EQ(entry.QueryChatURL(), server.Url("/chat?" + c.chatQuery)) << c.loginString;
    }
}

// name is also the test's name, through the lambda passed to INSTANTIATE_TEST_SUITE_P.
struct SignCase {
    const char* name;
    std::string query;  // "{sign}" stands for the right sign of the query
    std::string sign;   // what the sign covers, before "#" and the key
    bool valid;
};

// Replaces the first "{sign}", 6 characters, with Md5(sign + "#" + kSignKey). A query without the
// placeholder, as in UpperCaseSign and NoSign, is returned unchanged.
std::string SignedQuery(const SignCase& c) {
    std::string query = c.query;
    const std::size_t place = query.find("{sign}");
    if (place != std::string::npos) query.replace(place, 6, Md5(c.sign + "#" + kSignKey));
    return query;
}

class SignCheckTest : public ::testing::TestWithParam<SignCase> {};

TEST_P(SignCheckTest, AnswersOnlyARightlySignedRequest) {
    RunningOperator server;
    // A valid and an invalid request are both answered with 200 and a JSON object; only errno, a
    // string, tells them apart.
    const auto result = server.Client().Get("/client.html?" + SignedQuery(GetParam()));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    const Json::Value reply = ParseJson(result->body);
    ASSERT_TRUE(reply.isObject()) << result->body;
    ASSERT_TRUE(reply["errno"].isString());
    // A refusal has a nonzero errno, a non-empty errmsg and no data member at all.
    if (!GetParam().valid) {
        EXPECT_NE(reply["errno"].asString(), "0");
        EXPECT_NE(reply["errmsg"].asString(), "");
        EXPECT_FALSE(reply.isMember("data"));
        return;
    }
    EXPECT_EQ(reply["errno"].asString(), "0");
    EXPECT_EQ(reply["errmsg"].asString(), "");
    // The request's skey is "sk%7E1" but gsurl carries "k%7E1": the leading 's' is dropped and the
    // escape kept as sent.
    EXPECT_EQ(reply["data"]["gsurl"].asString(), server.Url("/chat?gkey=qv&skey=k%7E1"));
}

// The valid cases sign the raw values of platform, gkey, skey and type, joined in that order
// whatever order the query has, e.g. "121135" + "qv" + "sk%7E1" + "2". Each invalid case changes
// one thing: decoded values, a dropped 's', uppercase hex, no sign, no gkey, platform other than
// 121135, type other than 2, or an skey without the leading 's'.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignCheckTest,
    ::testing::Values(
        SignCase{"Valid", "platform=121135&gkey=qv&skey=sk%7E1&type=2&sign={sign}",
                 "121135qvsk%7E12", true},
        SignCase{"ValidInAnyOrder", "sign={sign}&type=2&skey=sk%7E1&gkey=qv&platform=121135",
                 "121135qvsk%7E12", true},
        SignCase{"SignOverDecodedValues", "platform=121135&gkey=qv&skey=sk%7E1&type=2&sign={sign}",
                 "121135qvsk~12", false},
        SignCase{"SignWithoutTheS", "platform=121135&gkey=qv&skey=sk%7E1&type=2&sign={sign}",
                 "121135qvk%7E12", false},
        SignCase{"UpperCaseSign",
                 "platform=121135&gkey=qv&skey=sk&type=2&sign="
                 "ABCDEF0123456789ABCDEF0123456789",
                 "", false},
        SignCase{"NoSign", "platform=121135&gkey=qv&skey=sk&type=2", "", false},
        SignCase{"NoGkey", "platform=121135&skey=sk&type=2&sign={sign}", "121135sk2", false},
        SignCase{"OtherPlatform", "platform=1&gkey=qv&skey=sk&type=2&sign={sign}", "1qvsk2", false},
        SignCase{"OtherType", "platform=121135&gkey=qv&skey=sk&type=3&sign={sign}", "121135qvsk3",
                 false},
        SignCase{"SkeyWithoutS", "platform=121135&gkey=qv&skey=k&type=2&sign={sign}", "121135qvk2",
                 false}),
    [](const auto& info) { return info.param.name; });

struct PageCase {
    const char* name;
    std::string target;
    std::vector<std::string> parts;  // each in the page
};

class PagesTest : public ::testing::TestWithParam<PageCase> {};

// Every page must be 200 UTF-8 HTML holding each listed part, with no "{{" left, so no template
// placeholder stays unfilled.
TEST_P(PagesTest, ShowWhatTheyWereOpenedWith) {
    RunningOperator server;
    const auto page = server.Client().Get(GetParam().target);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    for (const std::string& part : GetParam().parts)
        EXPECT_THAT(page->body, HasSubstr(part));
    EXPECT_THAT(page->body, Not(HasSubstr("{{")));
}

// The Order case shows query values escaped as HTML, so skey "<script>" appears as &lt;script&gt;,
// and the raw target shown with & written as &amp;.
INSTANTIATE_TEST_SUITE_P(
    Cases, PagesTest,
    ::testing::Values(PageCase{"Game",
                               "/game/GameLogin.php?gkey=qv&skey=5e55",
                               {"<canvas", "<b id=\"gkey\">qv</b>", "<b id=\"skey\">5e55</b>",
                                "ArrowLeft", "KeyW", "mousemove", "resize"}},
                      PageCase{"Chat",
                               "/chat?gkey=qv&skey=5e55",
                               {"window.external", "ismc", "getGsName(AGENT)",
                                "const AGENT = \"小美\"", "getNewMsg()", "2000", "1000", "<input"}},
                      PageCase{"Portal", "/", {"潮汐", "（无参数）"}},
                      PageCase{"Forum",
                               "/forum-1050-1051-1.html?from=client",
                               {"论坛", "<th>from</th><td>client</td>"}},
                      PageCase{"Order",
                               "/order.html?gkey=qv&skey=%3Cscript%3E",
                               {"充值", "<dd>qv</dd>", "<dd>&lt;script&gt;</dd>",
                                "<code>/order.html?gkey=qv&amp;skey=%3Cscript%3E</code>"}}),
    [](const auto& info) { return info.param.name; });

// Near misses (another extension, a letter in place of '.', a path after login.php, one letter
// more) must each be 404, not served by a looser match.
TEST(PagesTest, AnyOtherAddressIsNotFound) {
    RunningOperator server;
    httplib::Client client = server.Client();
    for (const char* target : {"/missing", "/order.htm", "/orderXhtml", "/mini/qv/login.php/x",
                               "/game/GameLogin.phps"}) {
        const auto result = client.Get(target);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 404) << target;
    }
}

}  // namespace
