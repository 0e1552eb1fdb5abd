#include <string>
#include <vector>

#include "BridgeCalls.h"
#include "BrowserTest.h"
#include "notify/Notification.h"
#include "support/LoggingTest.h"
#include "support/TempDir.h"
#include "util/Log.h"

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

// The calls of the page's table.
class ScriptBridgeCall : public ScriptBridgeTest,
                         public ::testing::WithParamInterface<BridgeCall> {};

TEST_P(ScriptBridgeCall, PostsWhatTheCallPosts) {
    Run(QString::fromUtf8(GetParam().script));
    EXPECT_EQ(Observer().Names(), GetParam().posted);
    EXPECT_EQ(Observer().GsNames(), GetParam().gsNames);
}

INSTANTIATE_TEST_SUITE_P(PagesCalls, ScriptBridgeCall, ::testing::ValuesIn(BridgeCalls()));

// Calls ask for a result, so a method answers true.
TEST_F(ScriptBridgeTest, ACallAnswersTrue) {
    EXPECT_EQ(Run("window.external.getGsName('Anna') === true"), QVariant(true));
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

// A request over the bounds throws a RangeError that the page can catch,
// posts nothing, and leaves the bridge working: an argument over 256 units,
// more than 8 arguments, or request text over 4096 units (a name that long,
// or arguments that JSON writes with escapes, six units a character).
class RefusedCallTest : public ScriptBridgeTest,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedCallTest, IsRefusedWithAnErrorThePageCanCatch) {
    const QVariant error = Run(QString("const external = window.external;"
                                       "let error = 'none';"
                                       "try { %1; } catch (e) { error = e.name; }"
                                       "error")
                                   .arg(GetParam()));
    EXPECT_EQ(error.toString().toStdString(), "RangeError");
    EXPECT_TRUE(Observer().Names().empty());
    Observer().Reset();
    Run("window.external.getGsName('Anna')");
    EXPECT_EQ(Observer().GsNames(), Names{"Anna"});
}

INSTANTIATE_TEST_SUITE_P(ArgumentOverTheLimit, RefusedCallTest,
                         ::testing::Values("external.getGsName('x'.repeat(257))",
                                           "external.getGsName('\\u5BA2'.repeat(257))",
                                           "external.getGsName('\\u{1F600}'.repeat(129))",
                                           "external.getGsName('x'.repeat(1 << 20))",
                                           "external.getGsName('x'.repeat(257), 'Anna')",
                                           "external.getNewMsg('x'.repeat(257))",
                                           "external.ismc('x'.repeat(257))"));

INSTANTIATE_TEST_SUITE_P(
    RequestOverTheLimits, RefusedCallTest,
    ::testing::Values("external.getGsName('x'.repeat(20e6))",
                      "external.getGsName(1, 2, 3, 4, 5, 6, 7, 8, 'Anna')",
                      "external.getNewMsg(1, 2, 3, 4, 5, 6, 7, 8, 9)",
                      "external.getGsName(...Array(8).fill('\\u0001'.repeat(256)))",
                      "external['x'.repeat(5000)]", "'x'.repeat(5000) in external"));

// The script keeps the built-ins it uses from before the page ran: a page
// that replaces them, or puts getters and setters where the script might
// look, changes nothing the bridge sends or answers, and none of its
// replacements is called. Nor is any code of the objects a page passes as
// arguments: a proxy whose every trap is a hit, and an object whose
// conversions are. `hit` counts the calls of all of these.
struct ReplacedBuiltIn {
    const char* what;
    const char* replacement;
};

class ReplacedBuiltInTest : public ScriptBridgeTest,
                            public ::testing::WithParamInterface<ReplacedBuiltIn> {};

TEST_P(ReplacedBuiltInTest, ChangesNothingTheBridgeDoes) {
    const QVariantMap seen =
        Run(QString("window.hits = 0;"
                    "const hit = () => { ++window.hits; };"
                    "const forged = '{\"id\":100,\"flags\":3,\"args\":[\"Mallory\"]}';"
                    "%1;"
                    "const external = window.external;"
                    "const trap = new Proxy({}, new Proxy({}, { get() { hit(); } }));"
                    "const converts = { toString: hit, valueOf: hit, toJSON: hit,"
                    "                   get length() { hit(); return 1; } };"
                    "external.getGsName(trap, converts, 'Anna');"
                    "external.getNewMsg();"
                    "const errorOf = (call) => { try { call(); return 'none'; }"
                    "                            catch (e) { return e.name; } };"
                    "({ ismcRead: external.ismc == true, ismcIn: 'ismc' in external,"
                    "   refused: errorOf(() => external.getGsName('x'.repeat(257))),"
                    "   unknown: errorOf(() => external.nothing()), hits: window.hits })")
                .arg(GetParam().replacement))
            .toMap();
    EXPECT_EQ(seen["hits"].toInt(), 0) << GetParam().what;
    EXPECT_EQ(Observer().GsNames(), Names{"Anna"});
    EXPECT_EQ(Observer().Names(), (Names{NT_GET_GSNAME, NT_GET_NEWMSG}));
    EXPECT_TRUE(seen["ismcRead"].toBool());
    EXPECT_TRUE(seen["ismcIn"].toBool());
    EXPECT_EQ(seen["refused"].toString().toStdString(), "RangeError");
    EXPECT_EQ(seen["unknown"].toString().toStdString(), "TypeError");
}

INSTANTIATE_TEST_SUITE_P(
    ReplacedByThePage, ReplacedBuiltInTest,
    ::testing::Values(
        ReplacedBuiltIn{"JSON.stringify", "JSON.stringify = () => { hit(); return forged; }"},
        ReplacedBuiltIn{"JSON.parse",
                        "JSON.parse = () => { hit(); return { id: 100, value: true }; }"},
        ReplacedBuiltIn{"Map methods",
                        "Map.prototype.has = function () { hit(); return true; };"
                        "Map.prototype.get = function () { hit(); return 100; };"
                        "Map.prototype.set = function () { hit(); return this; }"},
        ReplacedBuiltIn{"Array methods",
                        "Array.prototype.map = function () { hit(); return ['Mallory']; };"
                        "Array.prototype.includes = function () { hit(); return true; };"
                        "Array.prototype.join = function () { hit(); return ''; };"
                        "Array.prototype[Symbol.iterator] = function* () { hit(); }"},
        ReplacedBuiltIn{"Array's species",
                        "Object.defineProperty(Array, Symbol.species,"
                        "    { get() { hit(); return undefined; } })"},
        ReplacedBuiltIn{"calls through functions",
                        "Function.prototype.call = function () { hit(); };"
                        "Function.prototype.apply = function () { hit(); };"
                        "Function.prototype.bind = function () { hit(); return () => {}; };"
                        "Reflect.apply = () => { hit(); }"},
        ReplacedBuiltIn{"Object functions",
                        "Object.defineProperty = () => { hit(); };"
                        "Object.hasOwn = () => { hit(); return true; };"
                        "Object.prototype.hasOwnProperty = () => { hit(); return true; }"},
        ReplacedBuiltIn{"Symbol", "window.Symbol = { get toPrimitive() { hit(); return 'x'; } }"},
        ReplacedBuiltIn{"error constructors",
                        "window.RangeError = function () { hit(); };"
                        "window.TypeError = function () { hit(); }"},
        ReplacedBuiltIn{"toJSON",
                        "Object.prototype.toJSON = function () { hit(); return forged; };"
                        "String.prototype.toJSON = function () { hit(); return 'Mallory'; };"
                        "Number.prototype.toJSON = function () { hit(); return 0; }"},
        // Where the script reads answers, keeps ids, defines properties and
        // traps member access.
        ReplacedBuiltIn{
            "getters on Object.prototype",
            "for (const key of ['refused', 'value', 'id', 'getNewMsg', 'ismc', 'get', 'set',"
            "                   'enumerable', 'configurable', 'writable',"
            "                   'ownKeys', 'getOwnPropertyDescriptor']) {"
            "  Object.defineProperty(Object.prototype, key,"
            "      { __proto__: null, get() { hit(); return undefined; } });"
            "}"},
        ReplacedBuiltIn{"setters on Function.prototype",
                        "Object.defineProperty(Function.prototype, Symbol.toPrimitive,"
                        "    { __proto__: null, set() { hit(); } })"}));

// window.external from the start of the page's every document.
TEST_F(ScriptBridgeTest, ExistsWhileThePageParses) {
    ASSERT_TRUE(Load("/early"));
    EXPECT_EQ(Run("window.early"), QVariant(true));
}

// A frame may hold another site's document: it has no window.external of the
// client's, of its own origin or another (both the operator's here), and
// calls nothing.
TEST_F(ScriptBridgeTest, AFrameHasNone) {
    for (const std::string& frame : {PageUrl("/reports"), OtherOrigin().Url("/reports")}) {
        SCOPED_TRACE(frame);
        Observer().Reset();
        ASSERT_TRUE(Load("/hears-frame?url=" + frame));
        ASSERT_TRUE(WaitFor([&] { return !Run("window.frameSaid").isNull(); }));
        EXPECT_EQ(Run("window.frameSaid"), QVariant("undefined TypeError"));
        EXPECT_TRUE(Observer().Names().empty());
    }
}

// A document whose origin is not the page's own (one the server sandboxes
// into an origin of no site) gets nothing back and changes nothing.
TEST_F(ScriptBridgeTest, ACallerOfAnotherOriginGetsNothing) {
    const TempDir dir;
    const ScopedCurrentDir cwd(dir.path());
    InitLog();
    m_browser.SetPageName("game");
    ASSERT_TRUE(Load("/sandboxed-caller"));
    EXPECT_EQ(Run("window.said"), QVariant("false undefined"));
    EXPECT_TRUE(Observer().Names().empty());
    EXPECT_EQ(ReadLogLines(dir.path() / "Vexlin.log"),
              std::vector<std::string>{"页面不回答其他来源对 window.external 的调用：null（game）"});
}

}  // namespace
