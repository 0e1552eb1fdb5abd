#include <string>
#include <vector>

#include "BrowserTest.h"
#include "notify/Notification.h"

namespace {

using Names = std::vector<std::string>;

std::string Repeat(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
}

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

// Arguments of up to 256 UTF-16 units, as scripts count them, go through whole.
struct ArgumentCase {
    const char* argument;
    std::string posted;
};

class ArgumentLengthTest : public ScriptBridgeTest,
                           public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentLengthTest, AnArgumentUpToTheLimitIsPostedWhole) {
    Run(QString("window.external.getGsName(%1)").arg(GetParam().argument));
    EXPECT_EQ(Observer().GsNames(), Names{GetParam().posted});
}

INSTANTIATE_TEST_SUITE_P(
    AtTheLimit, ArgumentLengthTest,
    ::testing::Values(ArgumentCase{"'x'.repeat(256)", std::string(256, 'x')},
                      ArgumentCase{"'\\u5BA2'.repeat(256)", Repeat("\u5BA2", 256)},
                      // Each character outside the basic plane counts twice.
                      ArgumentCase{"'\\u{1F600}'.repeat(128)", Repeat("\U0001F600", 128)}));

// A call with a longer argument throws a RangeError that the page can catch,
// posts nothing, and leaves the bridge working.
class OversizedArgumentTest : public ScriptBridgeTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(OversizedArgumentTest, IsRefusedWithAnErrorThePageCanCatch) {
    const QVariant error = Run(QString("let error = 'none';"
                                       "try { window.external.%1; } catch (e) { error = e.name; }"
                                       "error")
                                   .arg(GetParam()));
    EXPECT_EQ(error.toString().toStdString(), "RangeError");
    EXPECT_TRUE(Observer().Names().empty());
    Observer().Reset();
    Run("window.external.getGsName('Anna')");
    EXPECT_EQ(Observer().GsNames(), Names{"Anna"});
}

INSTANTIATE_TEST_SUITE_P(OverTheLimit, OversizedArgumentTest,
                         ::testing::Values("getGsName('x'.repeat(257))",
                                           "getGsName('\\u5BA2'.repeat(257))",
                                           "getGsName('\\u{1F600}'.repeat(129))",
                                           "getGsName('x'.repeat(1 << 20))",
                                           "getGsName('x'.repeat(257), 'Anna')",
                                           "getNewMsg('x'.repeat(257))", "ismc('x'.repeat(257))"));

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
