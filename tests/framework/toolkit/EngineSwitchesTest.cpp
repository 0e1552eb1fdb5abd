/*
 * Checks how launch switches for the embedded web engine are read and sifted. SplitEngineFlags
 * turns a flags string into words, JoinEngineFlags quotes them back, and SiftEngineSwitches sorts
 * words into kept, dropped-with-reason and a remote debugging flag. Words go through the splitter
 * first and then the sifter, so quoting cannot slip a switch past the sifter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/toolkit/EngineSwitches.h"

namespace {

using framework::DroppedSwitch;
using Words = std::vector<std::string>;
using Dropped = std::vector<DroppedSwitch>;

// Reason texts shared by several switches below: all five extra sandbox switches report kSandbox,
// for instance, so a case can name a reason without repeating the string.
const char kSandbox[] = "关闭沙盒";
const char kSiteIsolation[] = "关闭站点隔离";
const char kMixedContent[] = "放行 HTTPS 页面中的 HTTP 内容";

// One sifting case: the words given, the words expected to be kept in their order, and the
// expected (switch, reason) pairs in the order they are first met.
struct SiftCase {
    const char* name;
    Words given;
    Words kept;
    Dropped dropped;
    // Defaults to false, so only the remote debugging case has to spell it out.
    bool remoteDebugging = false;
};

TEST(EngineSwitches, ThoseThatWeakenTheEngineAreDroppedAsItReadsThemAndTheRestKept) {
    // Dropped entries name the switch in two-dash form without its value, so '-no-sandbox' and
    // '--no-sandbox=0' both report '--no-sandbox'. Matching is exact and case-sensitive, so
    // '--No-Sandbox' and '--no-sandboxes' stay. A --disable-features list loses only its weakening
    // features, each reported as '--disable-features=Name'. The list is rewritten only when
    // something leaves it, keeping its dash count ('-disable-features= *IsolateOrigins<Study
    // ,Translate' becomes '-disable-features=Translate'), and the whole word goes when nothing is
    // left.
    const SiftCase cases[] = {
        {"each kind of weakening",
         {"--no-sandbox", "--disable-web-security", "--ignore-certificate-errors",
          "--unsafely-treat-insecure-origin-as-secure=http://game.example",
          "--allow-running-insecure-content", "--disable-site-isolation-trials"},
         {},
         {{"--no-sandbox", kSandbox},
          {"--disable-web-security", "关闭同源策略"},
          {"--ignore-certificate-errors", "跳过证书检查"},
          {"--unsafely-treat-insecure-origin-as-secure", "把不安全的来源当作安全来源"},
          {"--allow-running-insecure-content", kMixedContent},
          {"--disable-site-isolation-trials", kSiteIsolation}}},
        {"the rest of the sandbox's",
         {"--disable-namespace-sandbox", "--disable-seccomp-filter-sandbox",
          "--disable-gpu-sandbox", "--no-zygote", "--single-process"},
         {},
         {{"--disable-namespace-sandbox", kSandbox},
          {"--disable-seccomp-filter-sandbox", kSandbox},
          {"--disable-gpu-sandbox", kSandbox},
          {"--no-zygote", kSandbox},
          {"--single-process", kSandbox}}},
        {"the rest of the certificates' and the origins'",
         {"--ignore-certificate-errors-spki-list=AAAA=", "--allow-insecure-localhost",
          "--reduce-security-for-testing", "--allow-file-access-from-files"},
         {},
         {{"--ignore-certificate-errors-spki-list", "跳过证书检查"},
          {"--allow-insecure-localhost", "跳过证书检查"},
          {"--reduce-security-for-testing", "把不安全的来源当作安全来源"},
          {"--allow-file-access-from-files", "关闭同源策略"}}},
        {"a player's work-arounds and the tests' prefix around them, in their order",
         {"--disable-gpu", "--no-sandbox", "--renderer-cmd-prefix=/tmp/count renderers",
          "--renderer-process-limit=3", "--use-gl=desktop"},
         {"--disable-gpu", "--renderer-cmd-prefix=/tmp/count renderers",
          "--renderer-process-limit=3", "--use-gl=desktop"},
         {{"--no-sandbox", kSandbox}}},
        {"with a value, whatever it says",
         {"--no-sandbox=0", "--disable-web-security=false"},
         {},
         {{"--no-sandbox", kSandbox}, {"--disable-web-security", "关闭同源策略"}}},
        {"after one dash", {"-no-sandbox"}, {}, {{"--no-sandbox", kSandbox}}},
        {"blanks around the word", {" \t--no-sandbox\r\n"}, {}, {{"--no-sandbox", kSandbox}}},
        {"repeated: dropped each time, named once",
         {"--no-sandbox", "--disable-gpu", "--no-sandbox"},
         {"--disable-gpu"},
         {{"--no-sandbox", kSandbox}}},
        {"other names the engine reads as other switches",
         {"--No-Sandbox", "---no-sandbox", "--no-sandboxes", "--disable-web-security-checks"},
         {"--No-Sandbox", "---no-sandbox", "--no-sandboxes", "--disable-web-security-checks"},
         {}},
        {"no switch at all",
         {"no-sandbox", "--", "-", "--=no-sandbox"},
         {"no-sandbox", "--", "-", "--=no-sandbox"},
         {}},
        {"site isolation's features out of a list, the others kept",
         {"--disable-features=Translate,IsolateOrigins,site-per-process,MediaRouter"},
         {"--disable-features=Translate,MediaRouter"},
         {{"--disable-features=IsolateOrigins", kSiteIsolation},
          {"--disable-features=site-per-process", kSiteIsolation}}},
        {"a list of weakening features alone goes",
         {"--disable-features=SitePerProcess,AutoupgradeMixedContent", "--disable-gpu"},
         {"--disable-gpu"},
         {{"--disable-features=SitePerProcess", kSiteIsolation},
          {"--disable-features=AutoupgradeMixedContent", kMixedContent}}},
        {"features as the engine reads them: blanks, a default's mark, a field trial",
         {"-disable-features= *IsolateOrigins<Study ,Translate"},
         {"-disable-features=Translate"},
         {{"--disable-features=IsolateOrigins", kSiteIsolation}}},
        {"repeated lists",
         {"--disable-features=IsolateOrigins", "--disable-features=A,IsolateOrigins"},
         {"--disable-features=A"},
         {{"--disable-features=IsolateOrigins", kSiteIsolation}}},
        {"a list of harmless features kept as it was given",
         {"--disable-features=Translate, MediaRouter", "--disable-features"},
         {"--disable-features=Translate, MediaRouter", "--disable-features"},
         {}},
        {"switches that turn isolation on, or name the features to turn on",
         {"--site-per-process", "--isolate-origins=https://a.example",
          "--enable-features=IsolateOrigins"},
         {"--site-per-process", "--isolate-origins=https://a.example",
          "--enable-features=IsolateOrigins"},
         {}},
        {"kept on purpose: none weakens this engine",
         {"--disable-setuid-sandbox", "--no-zygote-sandbox", "--in-process-gpu",
          "--ignore-urlfetcher-cert-requests", "--user-data-dir=/tmp/profile"},
         {"--disable-setuid-sandbox", "--no-zygote-sandbox", "--in-process-gpu",
          "--ignore-urlfetcher-cert-requests", "--user-data-dir=/tmp/profile"},
         {}},
        {"remote debugging kept, and told",
         {"--remote-debugging-port=9222"},
         {"--remote-debugging-port=9222"},
         {},
         true},
        {"nothing", {}, {}, {}},
    };
    // SCOPED_TRACE tags every failure with the case name, since all cases share one test body.
    for (const SiftCase& c : cases) {
        SCOPED_TRACE(c.name);
        const framework::SiftedSwitches sifted = framework::SiftEngineSwitches(c.given);
        // Compared as whole vectors, so the kept words must also keep their given order.
        EXPECT_EQ(sifted.kept, c.kept);
        // Comparing vectors of DroppedSwitch needs an equality operator on DroppedSwitch, which
        // compares both the name and the reason.
        EXPECT_EQ(sifted.dropped, c.dropped);
        EXPECT_EQ(sifted.remoteDebugging, c.remoteDebugging);
    }
}

// One splitting case: the raw variable and the words the engine would read from it.
struct SplitCase {
    const char* name;
    std::string flags;
    Words words;
};

TEST(EngineSwitches, TheVariableIsSplitAsTheEngineSplitsIt) {
    // Only a plain space separates words, and a double quote toggles a quoted run that may hold
    // spaces. Quotes are removed wherever they stand, so '--no-sand""box' reads as '--no-sandbox',
    // and an unclosed quote runs to the end. Empty words vanish, and tabs and newlines stay inside
    // a word.
    const SplitCase cases[] = {
        {"at spaces", "--disable-gpu --lang=zh-CN", {"--disable-gpu", "--lang=zh-CN"}},
        {"spaces around and between", "  --a   --b ", {"--a", "--b"}},
        {"a quoted value keeps its spaces",
         R"(--js-flags="--a --b" --c)",
         {"--js-flags=--a --b", "--c"}},
        {"quotes around a switch", R"("--no-sandbox")", {"--no-sandbox"}},
        {"quotes inside a name", R"(--no-sand""box)", {"--no-sandbox"}},
        {"a quote left open runs to the end", R"(--a "--b --c)", {"--a", "--b --c"}},
        {"other blanks split nothing", "--a\t--b\n--c", {"--a\t--b\n--c"}},
        {"empty words left out", R"("" --a "")", {"--a"}},
        {"nothing", "", {}},
    };
    // Every case is split on its own, so the cases share no state.
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(framework::SplitEngineFlags(c.flags), c.words);
    }
}

TEST(EngineSwitches, JoinedWordsAreReadBackTheSame) {
    // The two last words contain spaces, so the join must quote them for the split to give them
    // back whole.
    const Words words{"--disable-gpu", "--js-flags=--expose-gc --no-lazy",
                      "--renderer-cmd-prefix=/tmp/a b/p"};
    // Words with a space come back wrapped in double quotes, words without stay bare, and a single
    // space joins them.
    const std::string flags = framework::JoinEngineFlags(words);
    EXPECT_EQ(
        flags,
        R"(--disable-gpu "--js-flags=--expose-gc --no-lazy" "--renderer-cmd-prefix=/tmp/a b/p")");
    // The round trip gives the original three words, which shows the quoting chosen by the join is
    // the quoting the splitter undoes.
    EXPECT_EQ(framework::SplitEngineFlags(flags), words);
    // An empty list joins to an empty string, not to a lone separator.
    EXPECT_EQ(framework::JoinEngineFlags({}), "");
}

// What the engine reads from the variable is what is sifted: quoting hides
// no switch.
TEST(EngineSwitches, QuotesHideNoSwitch) {
    // The splitter strips the quotes around '--no-sandbox' and inside '--disable-web"-"security',
    // so the sifter sees both plain names and drops them.
    const framework::SiftedSwitches sifted = framework::SiftEngineSwitches(
        framework::SplitEngineFlags(R"(--disable-gpu "--no-sandbox" --disable-web"-"security)"));
    EXPECT_EQ(sifted.kept, Words{"--disable-gpu"});
    EXPECT_EQ(sifted.dropped,
              (Dropped{{"--no-sandbox", kSandbox}, {"--disable-web-security", "关闭同源策略"}}));
}

}  // namespace
