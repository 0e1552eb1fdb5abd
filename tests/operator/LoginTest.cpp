/*
 * Tests the operator's login paths in this process, each test with its own RunningOperator so
 * tokens and sessions do not carry over. A token carried in the setup's file name is exchanged
 * once at LoginGetAuthStr.php. The password form at /mini/qv/login.php answers with an error page
 * or a redirect and a session cookie. A remembered session brings a one-click entry back. Every
 * successful login leads to the game path that kGamePath matches, with gkey qv and a 16-hex skey.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "RunningOperator.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// gkey is always qv here; skey is exactly 16 lowercase hex characters.
const std::regex kGamePath("/game/GameLogin\\.php\\?gkey=qv&skey=[0-9a-f]{16}");
// Group 1 is the 32-hex session id. Group 2 holds whatever follows SameSite=Lax, so a test can
// check for a Max-Age.
const std::regex kSessionCookie(
    "tidewake_session=([0-9a-f]{32}); Path=/; HttpOnly; SameSite=Lax(.*)");

TEST(TokenExchangeTest, AnIssuedTokenLogsInOnceAndNothingElseDoes) {
    RunningOperator server;
    httplib::Client client = server.Client();
    const std::string name = client.Get("/tavro/KobSetup.name?version=1.0.0.7")->body;
    std::smatch match;
    ASSERT_TRUE(std::regex_match(name, match, std::regex("KobSetup-([0-9a-f]+)\\.exe")));
    const std::string token = match[1].str();

    const auto first = client.Get(("/LoginGetAuthStr.php?s=" + token).c_str());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    const std::string prefix = "Success:" + server.Url();
    // rfind(prefix, 0) == 0 is a starts-with test: the body must be "Success:", the server URL,
    // then the game path.
    ASSERT_EQ(first->body.rfind(prefix, 0), 0u) << first->body;
    EXPECT_TRUE(std::regex_match(first->body.substr(prefix.size()), kGamePath)) << first->body;

    // Spent, unknown, empty, missing.
    for (const std::string& target :
         std::vector<std::string>{"/LoginGetAuthStr.php?s=" + token,
                                  "/LoginGetAuthStr.php?s=0123456789abcdef0123456789abcdef",
                                  "/LoginGetAuthStr.php?s=", "/LoginGetAuthStr.php"}) {
        // Each refusal, a spent token included, is a 200 with the body "Failed", not an HTTP
        // error, so the first exchange used the token up.
        const auto refused = client.Get(target.c_str());
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 200);
        EXPECT_EQ(refused->body, "Failed") << target;
    }
}

struct PasswordCase {
    const char* name;
    std::string account;
    std::string password;
    bool remember;
    std::string message;            // empty: a successful login
    std::string shownAccount = "";  // in the page again, when not the account as typed
};

class LoginFormTest : public ::testing::TestWithParam<PasswordCase> {
protected:
    httplib::Result Post(const PasswordCase& c) {
        httplib::Params form{{"account", c.account}, {"password", c.password}};
        // remember is sent only when set; an absent field, not "0", means a login for this session
        // only.
        if (c.remember) form.emplace("remember", "1");
        return m_client.Post("/mini/qv/login.php", form);
    }

    RunningOperator m_server;
    // Declared after m_server, so it is built from a server that is already running; swapping the
    // two members would use m_server before it is constructed.
    httplib::Client m_client = m_server.Client();
};

TEST_P(LoginFormTest, AnswersThePassword) {
    const PasswordCase& c = GetParam();
    const auto result = Post(c);
    ASSERT_TRUE(result);
    // A non-empty message means the login must fail with that message on the page.
    if (!c.message.empty()) {
        // The page again, saying what went wrong, the account still typed.
        EXPECT_EQ(result->status, 200);
        EXPECT_THAT(result->body, HasSubstr(c.message));
        // shownAccount covers escaping: the account <b>"x" must appear as &lt;b&gt;&quot;x&quot;
        // inside the value attribute.
        const std::string shown = c.shownAccount.empty() ? c.account : c.shownAccount;
        EXPECT_THAT(result->body, HasSubstr("value=\"" + shown + "\""));
        // A failed login must never set a session cookie.
        EXPECT_FALSE(result->has_header("Set-Cookie"));
        return;
    }
    EXPECT_EQ(result->status, 302);
    EXPECT_TRUE(std::regex_match(result->get_header_value("Location"), kGamePath));
    std::smatch cookie;
    const std::string setCookie = result->get_header_value("Set-Cookie");
    ASSERT_TRUE(std::regex_match(setCookie, cookie, kSessionCookie)) << setCookie;
    // With remember, the cookie lasts 2592000 seconds (30 × 86400, thirty days); without it,
    // nothing follows SameSite=Lax, so the cookie ends with the browser session.
    EXPECT_EQ(cookie[2].str(), c.remember ? "; Max-Age=2592000" : "");
}

// Only player with password tidewake succeeds; an empty password gets its own message, different
// from the one for a wrong account or password.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginFormTest,
    ::testing::Values(PasswordCase{"WrongPassword", "player", "tide", false, "账号或密码错误"},
                      PasswordCase{"UnknownAccount", "captain", "tidewake", true, "账号或密码错误"},
                      PasswordCase{"AccountEscaped", "<b>\"x\"", "p", false, "账号或密码错误",
                                   "&lt;b&gt;&quot;x&quot;"},
                      PasswordCase{"NoPassword", "player", "", false, "请输入账号和密码"},
                      PasswordCase{"Remembered", "player", "tidewake", true, ""},
                      PasswordCase{"ForThisSession", "player", "tidewake", false, ""}),
    [](const auto& info) { return info.param.name; });

TEST(LoginPageTest, TheFormHasItsFieldsAndTheDemoAccount) {
    RunningOperator server;
    const auto page = server.Client().Get("/mini/qv/login.php");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    for (const char* part :
         {"name=\"account\"", "autofocus", "type=\"password\"", "name=\"remember\"", "账号", "密码",
          "记住我", "登 录", "<b>player</b>", "<b>tidewake</b>", "overflow: hidden"}) {
        EXPECT_THAT(page->body, HasSubstr(part));
    }
    EXPECT_THAT(page->body, Not(HasSubstr("{{")));
}

// The cookie of a login with "remember me" brings the one-click page back.
TEST(LoginPageTest, ARememberedSessionEntersInOneClick) {
    RunningOperator server;
    httplib::Client client = server.Client();
    const auto login = client.Post(
        "/mini/qv/login.php",
        httplib::Params{{"account", "player"}, {"password", "tidewake"}, {"remember", "1"}});
    std::smatch match;
    const std::string setCookie = login->get_header_value("Set-Cookie");
    ASSERT_TRUE(std::regex_match(setCookie, match, kSessionCookie));
    // Another cookie comes first, so the session has to be found among several cookies.
    const httplib::Headers remembered{{"Cookie", "other=1; tidewake_session=" + match[1].str()}};
    // "0000" is no session the server issued.
    const httplib::Headers forgotten{{"Cookie", "tidewake_session=0000"}};

    const auto page = client.Get("/mini/qv/login.php", remembered);
    EXPECT_THAT(page->body, HasSubstr("以 player 身份进入游戏"));
    EXPECT_THAT(page->body, HasSubstr("切换账号"));
    // With the remembered cookie, resume=1 needs no password and redirects straight to the game
    // path.
    const auto enter =
        client.Post("/mini/qv/login.php", remembered, httplib::Params{{"resume", "1"}});
    EXPECT_EQ(enter->status, 302);
    EXPECT_TRUE(std::regex_match(enter->get_header_value("Location"), kGamePath));

    // Switching accounts, or an unknown session, gives the form.
    for (const auto& [target, headers] : {std::pair{"/mini/qv/login.php?switch=1", remembered},
                                          std::pair{"/mini/qv/login.php", forgotten}}) {
        const auto form = client.Get(target, headers);
        EXPECT_THAT(form->body, HasSubstr("name=\"password\"")) << target;
        EXPECT_THAT(form->body, Not(HasSubstr("进入游戏"))) << target;
    }
    // Resuming an unknown session gives a 200 page saying the login has lapsed, not a redirect.
    const auto stale =
        client.Post("/mini/qv/login.php", forgotten, httplib::Params{{"resume", "1"}});
    EXPECT_EQ(stale->status, 200);
    EXPECT_THAT(stale->body, HasSubstr("登录已失效"));
}

}  // namespace
