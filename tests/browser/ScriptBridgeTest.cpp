#include <vector>

#include "BrowserTest.h"
#include "notify/Notification.h"

namespace {

using Names = std::vector<std::string>;

class ScriptBridgeTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        ASSERT_TRUE(Load("/blank"));
    }
};

// Reading and calling ismc.
TEST_F(ScriptBridgeTest, IsmcReadsTrue) {
    EXPECT_EQ(Run("window.external.ismc == true"), QVariant(true));
}

TEST_F(ScriptBridgeTest, IsmcCalledAnswersTrue) {
    EXPECT_EQ(Run("window.external.ismc() === true"), QVariant(true));
}

TEST_F(ScriptBridgeTest, IsmcIsAMember) {
    EXPECT_EQ(Run("'ismc' in window.external"), QVariant(true));
}

// getGsName: synchronous, last argument, refusals.
TEST_F(ScriptBridgeTest, GetGsNameHasReachedTheObserverWhenTheCallReturns) {
    const QVariant seen =
        Run("window.external.getGsName('Anna');"
            "const request = new XMLHttpRequest();"
            "request.open('GET', '/observed', false);"
            "request.send();"
            "request.responseText");
    EXPECT_EQ(seen, QVariant("Anna"));
    EXPECT_EQ(Observer().GsNames(), Names{"Anna"});
}

TEST_F(ScriptBridgeTest, NotificationsArriveOnTheUiThread) {
    Run("window.external.getGsName('Anna'); window.external.getNewMsg()");
    EXPECT_EQ(Observer().Names().size(), 2u);
    EXPECT_TRUE(Observer().AllOnUiThread());
}

TEST_F(ScriptBridgeTest, GetGsNameWithTwoArgumentsUsesTheLast) {
    Run("window.external.getGsName('a', 'b')");
    EXPECT_EQ(Observer().GsNames(), Names{"b"});
}

TEST_F(ScriptBridgeTest, GetGsNameCarriesChineseText) {
    Run(QString::fromUtf8("window.external.getGsName('客服小美')"));
    EXPECT_EQ(Observer().GsNames(), Names{"客服小美"});
}

TEST_F(ScriptBridgeTest, GetGsNameWithoutAnArgumentPostsNothing) {
    Run("window.external.getGsName()");
    EXPECT_TRUE(Observer().Names().empty());
}

TEST_F(ScriptBridgeTest, GetGsNameWithANumberPostsNothing) {
    Run("window.external.getGsName(42)");
    EXPECT_TRUE(Observer().Names().empty());
}

// Calls ask for a result, so a method answers true.
TEST_F(ScriptBridgeTest, ACallAnswersTrue) {
    EXPECT_EQ(Run("window.external.getGsName('Anna') === true"), QVariant(true));
}

// getNewMsg.
TEST_F(ScriptBridgeTest, GetNewMsgIgnoresItsArgumentsAndPostsOnce) {
    Run("window.external.getNewMsg(1, 2)");
    EXPECT_EQ(Observer().Names(), Names{NT_GET_NEWMSG});
}

// Member names: case counts, width does not.
TEST_F(ScriptBridgeTest, ALowerCaseNameIsAnUnknownMember) {
    const QVariant error =
        Run("let error = 'none';"
            "try { window.external.getgsname('Anna'); } catch (e) { error = e.name; }"
            "error");
    EXPECT_EQ(error, QVariant("TypeError"));
    EXPECT_TRUE(Observer().Names().empty());
}

TEST_F(ScriptBridgeTest, AnUnknownMemberIsNotAMember) {
    EXPECT_EQ(Run("'getgsname' in window.external"), QVariant(false));
}

TEST_F(ScriptBridgeTest, TheNameInFullWidthLettersIsFound) {
    // getGsName, every letter full-width.
    Run("window.external['\\uFF47\\uFF45\\uFF54\\uFF27\\uFF53\\uFF2E\\uFF41\\uFF4D\\uFF45']('Anna'"
        ")");
    EXPECT_EQ(Observer().GsNames(), Names{"Anna"});
}

// Only the script the client injects reaches the script object: images,
// frames and a page's own prompts post nothing, whatever they carry.
class ForgedCallTest : public ScriptBridgeTest,
                       public ::testing::WithParamInterface<const char*> {};

TEST_P(ForgedCallTest, PostsNothing) {
    m_browser.SetSilent(TRUE);
    ASSERT_TRUE(Load(GetParam()));
    EXPECT_TRUE(Observer().Names().empty());
    // The script object was there to be reached all along.
    Run("window.external.getNewMsg()");
    EXPECT_EQ(Observer().Names(), Names{NT_GET_NEWMSG});
}

INSTANTIATE_TEST_SUITE_P(ImagesFramesAndPrompts, ForgedCallTest,
                         ::testing::Values("/forged/img", "/forged/iframe", "/forged/prompt"));

TEST_F(ScriptBridgeTest, APagesOwnPromptsGetTheSilentAnswer) {
    m_browser.SetSilent(TRUE);
    ASSERT_TRUE(Load("/forged/prompt"));
    EXPECT_EQ(Run("window.answers.length > 0 && window.answers.every((answer) => answer === null)"),
              QVariant(true));
}

TEST_F(ScriptBridgeTest, APageThatReplacesPromptSeesNoneOfTheCalls) {
    const QVariant seen =
        Run("let seen = 0;"
            "window.prompt = () => { ++seen; return null; };"
            "window.external.getGsName('Anna');"
            "seen");
    EXPECT_EQ(seen, QVariant(0));
    EXPECT_EQ(Observer().GsNames(), Names{"Anna"});
}

TEST_F(ScriptBridgeTest, AHiddenBrowserReachesTheScriptObject) {
    m_host.ShowWindow(SW_HIDE);
    ASSERT_TRUE(WaitFor([&] { return Run("document.visibilityState") == QVariant("hidden"); }));
    Run("window.external.getGsName('Anna')");
    EXPECT_EQ(Observer().GsNames(), Names{"Anna"});
}

// window.external from the start of every document and frame.
TEST_F(ScriptBridgeTest, ExistsWhileThePageParses) {
    ASSERT_TRUE(Load("/early"));
    EXPECT_EQ(Run("window.early"), QVariant(true));
}

TEST_F(ScriptBridgeTest, ExistsInAFrame) {
    ASSERT_TRUE(Load("/with-frame"));
    EXPECT_EQ(Run("document.querySelector('iframe').contentWindow.early"), QVariant(true));
}

TEST_F(ScriptBridgeTest, AFrameFromAnotherOriginReachesTheScriptObject) {
    ASSERT_TRUE(Load("/frame-from?url=" + OtherOrigin().Url("/caller")));
    EXPECT_EQ(Observer().GsNames(), Names{"Framed"});
}

}  // namespace
