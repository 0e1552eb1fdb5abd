#include "service/LoginToken.h"

#include <gtest/gtest.h>

namespace {

TEST(AutoLoginToken, IsTheTextBetweenTheLastDashAndTheLastDot) {
    const struct {
        const char* value;
        const char* token;
    } cases[] = {
        {"KobSetup-ab12.exe", "ab12"},
        {"a-b-c.d.exe", "c.d"},
        {"-t.", "t"},
        {"KobSetup-a b.exe", "a b"},
        // no usable pair
        {"KobSetup.exe", ""},
        {"a.b-c", ""},
        {"x-.exe", ""},
        {"KobSetup-ab12", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AutoLoginToken(c.value), c.token) << c.value;
}

TEST(LoginStringOfReply, IsWhatFollowsTheMarkerWhereverItStands) {
    const struct {
        const char* reply;
        bool found;
        const char* loginString;
    } cases[] = {
        {"Success:http://game.test/GameLogin.php?gkey=qv&skey=9",
         true, "http://game.test/GameLogin.php?gkey=qv&skey=9"},
        {"Success:http://game.test/x\r\n", true, "http://game.test/x\r\n"},
        {"\xEF\xBB\xBFSuccess:http://game.test/x", true, "http://game.test/x"},
        {"OK Success:http://game.test/x", true, "http://game.test/x"},
        {"Success:", true, ""},
        {"Failed: token used", false, ""},
        {"success:http://game.test/x", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        std::string loginString;
        EXPECT_EQ(LoginStringOfReply(c.reply, loginString), c.found) << c.reply;
        EXPECT_EQ(loginString, c.loginString) << c.reply;
    }
}

}  // namespace
