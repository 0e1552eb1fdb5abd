// Pages over HTTPS as the engine judges them, for real: it checks every
// certificate against the NSS database of $HOME, here a HOME of the suite's
// own whose database trusts the tests' authority alone, as the run command
// sets up the client's. The flawed servers are the same the client's own
// requests are refused by.
#include <QSignalSpy>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BrowserTest.h"
#include "CountingSite.h"
#include "FailurePanelTest.h"
#include "support/BrowserInternals.h"
#include "support/FlawedServer.h"
#include "support/LoggingTest.h"
#include "support/RendererCrash.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestAuthority.h"
#include "util/Log.h"

namespace {

using Lines = std::vector<std::string>;

// Made before main starts the engine, which reads the database once.
class TrustingHome {
public:
    TrustingHome() {
        const std::filesystem::path database = m_dir.path() / ".pki" / "nssdb";
        std::filesystem::create_directories(database);
        const std::string in = " -d sql:" + database.string() + " >/dev/null";
        m_trusted = std::system(("certutil -N --empty-password" + in).c_str()) == 0 &&
                    std::system(("certutil -A -n vexlin-test-ca -t C,, -i " +
                                 TrustedTestAuthority().CertificateFile() + in)
                                    .c_str()) == 0;
        setenv("HOME", m_dir.path().c_str(), 1);
    }

    bool Trusted() const { return m_trusted; }

private:
    TempDir m_dir;
    bool m_trusted = false;
};

const TrustingHome g_home;

// A browser named "game", in a folder with a fresh log.
class PageSecurityTest : public BrowserTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_home.Trusted());
        InitLog();
        BrowserTest::SetUp();
        m_browser.SetPageName("game");
    }

    QWebEnginePage* Page() { return ViewOf(m_browser)->page(); }
    CPageFailurePanel& Panel() { return BrowserPageOf(m_browser.m_hWnd)->FailurePanel(); }
    bool PanelShown() { return Panel().m_hWnd != nullptr && Panel().IsWindowVisible(); }
    Lines LogLines() const { return ReadLogLines(m_dir.path() / "Vexlin.log"); }
    QString ShownText() { return Run("document.body ? document.body.innerText : ''").toString(); }
    void ClickTryNow() { ::ClickTryNow(Panel()); }
    // The test's servers are the operator's, as its hosts would be.
    void List(const std::string& origin, const std::string& plainOrigin = "") {
        m_listed.emplace("VEXLIN_ADMIN_HOST", origin.c_str());
        if (!plainOrigin.empty()) m_plainListed.emplace("VEXLIN_RESOURCE_HOST", plainOrigin.c_str());
    }

    TempDir m_dir;
    ScopedCurrentDir m_cwd{m_dir.path()};
    std::optional<ScopedEnv> m_listed;
    std::optional<ScopedEnv> m_plainListed;
};

// The page's own content, which the client must never show.
const char kContent[] = "status 200";
const std::string kPage = "https://127\\.0\\.0\\.1:\\d+/status/200";

// The certificate from the trusted authority, for the right name and in
// date: the database is the one the engine reads, and the page is shown.
TEST_F(PageSecurityTest, APageWithAGoodCertificateIsShown) {
    LoopbackServer server(TrustedTestAuthority().Issue("127.0.0.1"));
    List(server.Url(""));
    ASSERT_TRUE(Load(m_browser, server.Url("/status/200")));
    EXPECT_EQ(ShownText(), kContent);
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(LogLines(), Lines{});
}

// How the client refuses a flawed server's page: its log line (a regular
// expression) and what the panel says.
struct Refusal {
    const char* name;
    Flaw flaw;
    std::string logged;
    const char* told;
    const char* advice;
};

class RefusedPageTest : public PageSecurityTest, public ::testing::WithParamInterface<Refusal> {};

// Never shown, however often the player tries: each try refused and logged
// again, the panel saying why, nothing of plain HTTP reaching the page's
// owner, and no try the player did not ask for.
TEST_P(RefusedPageTest, IsNeverShown) {
    const FlawedServer server(GetParam().flaw);
    List(server.Origin(), server.PlainOrigin());
    QSignalSpy finished(Page(), &QWebEnginePage::loadFinished);
    m_browser.Navigate2(server.Url("/status/200"));
    const Lines once{GetParam().logged};
    ASSERT_TRUE(WaitFor([&] { return PanelShown() && !finished.isEmpty(); }));
    ASSERT_TRUE(WaitFor([&] { return Match(LogLines(), once); }));
    EXPECT_EQ(Panel().Text(),
              (Lines{"页面暂时无法显示", GetParam().told, GetParam().advice, "立即重试"}));

    const qsizetype loads = finished.size();
    ClickTryNow();
    const Lines twice{GetParam().logged, GetParam().logged};
    ASSERT_TRUE(WaitFor([&] { return Match(LogLines(), twice) && finished.size() > loads; }));
    EXPECT_TRUE(PanelShown());
    EXPECT_FALSE(AnyLoadSucceeded(finished));
    EXPECT_FALSE(ShownText().contains(kContent));
    EXPECT_EQ(server.PlainRequests(), 0);
    EXPECT_TRUE(Match(LogLines(), twice));
}

const char kUntrusted[] = "网站的安全证书未通过验证，已停止访问。";
const char kCheckTheNetwork[] = "请确认网络连接安全可靠后重试。";

INSTANTIATE_TEST_SUITE_P(
    PageSecurity, RefusedPageTest,
    ::testing::Values(
        Refusal{
            "UnknownAuthority", Flaw::UnknownAuthority,
            "页面证书验证失败：game，" + kPage + "，原因：证书的颁发机构不受信任（错误码 -202）",
            kUntrusted, kCheckTheNetwork},
        Refusal{
            "OtherName", Flaw::OtherName,
            "页面证书验证失败：game，" + kPage + "，原因：证书上的名称与网址不符（错误码 -200）",
            kUntrusted, kCheckTheNetwork},
        Refusal{"Expired", Flaw::Expired,
                "页面证书验证失败：game，" + kPage + "，原因：证书已过期或尚未生效（错误码 -201）",
                "网站的安全证书已过期或尚未生效，已停止访问。", "请检查电脑的日期和时间是否正确。"},
        Refusal{"RedirectToHttp", Flaw::RedirectToHttp,
                "页面拒绝从 HTTPS 转到 HTTP：game，https://127\\.0\\.0\\.1:\\d+/redirect\\?to=\\S+ "
                "转到 http://127\\.0\\.0\\.1:\\d+/status/200",
                "网站要求转到不加密的地址，已停止访问。", kCheckTheNetwork}),
    [](const auto& info) { return std::string(info.param.name); });

// A login page over HTTPS that sends the player on to a game host of plain
// HTTP: the window catches the game's address from the redirect, which is
// never followed, and nothing is refused.
TEST_F(PageSecurityTest, AGameAddressCaughtFromARedirectToHttpIsTaken) {
    const FlawedServer server(Flaw::RedirectToHttp);
    List(server.Origin(), server.PlainOrigin());
    // The login page's own address names the game's only encoded.
    m_host.cancelMarker = "/gamelogin?";
    m_browser.Navigate2(server.Url("/gamelogin?token=1"));
    ASSERT_TRUE(WaitFor([&] { return !m_host.cancelled.empty(); }));
    ASSERT_EQ(m_host.cancelled.size(), 1u);
    EXPECT_EQ(m_host.cancelled[0].rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_NE(m_host.cancelled[0].find("/gamelogin?token=1"), std::string::npos);
    EXPECT_EQ(server.PlainRequests(), 0);
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(LogLines(), Lines{});
}

// From an HTTPS page, no road leads to plain HTTP, even to the operator's
// own site: not the page's script, not its form (a password would go in
// clear), not its frame. The plain site receives nothing and the page stays.
TEST_F(PageSecurityTest, AnHttpsPageNeverGoesOnToPlainHttp) {
    LoopbackServer server(TrustedTestAuthority().Issue("127.0.0.1"));
    CountingSite plain;
    List(server.Url(""), plain.Url(""));
    const std::string target = plain.Url("/status/200");
    const auto serve = [&](const std::string& path, const std::string& body) {
        server.server().Get(path, [body](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!DOCTYPE html>" + body, "text/html");
        });
    };
    serve("/script", "<script>location.href = '" + target + "';</script>");
    serve("/form", "<form method=\"post\" action=\"" + target +
                       "\"><input type=\"password\" name=\"p\" value=\"tidewake\"></form>"
                       "<script>document.forms[0].submit();</script>");
    serve("/frame", "<iframe src=\"" + target + "\"></iframe>"
                    "<script>addEventListener('load', () => { window.loaded = true; });</script>");
    Lines expected;
    for (const std::string path : {"/script", "/form"}) {
        SCOPED_TRACE(path);
        m_browser.Navigate2(server.Url(path));
        expected.push_back("页面拒绝从 HTTPS 转到 HTTP：game，" + server.Url(path) + " 转到 " + target);
        ASSERT_TRUE(WaitFor([&] { return LogLines() == expected; })) << ::testing::PrintToString(LogLines());
        EXPECT_EQ(Page()->url().toString().toStdString(), server.Url(path));
    }
    // Done with its frame, refused or not, whatever the engine reports.
    m_browser.Navigate2(server.Url("/frame"));
    ASSERT_TRUE(WaitFor([&] { return Run("window.loaded === true").toBool(); }));
    EXPECT_EQ(plain.Requests(), 0);
    EXPECT_FALSE(PanelShown());
}

// An address that names a file of the player's, as a host set in the
// environment may: not opened, and said so.
TEST_F(PageSecurityTest, AnAddressOffTheWebIsNotOpened) {
    WriteFileBytes(m_dir.path() / "secret.html", "<!DOCTYPE html><p>status 200</p>");
    const std::string url = "file://" + (m_dir.path() / "secret.html").string();
    m_browser.Navigate2(url);
    ASSERT_TRUE(WaitFor([&] { return !LogLines().empty(); }));
    EXPECT_EQ(LogLines(),
              Lines{"页面拒绝打开网址：game，" + url + "（只打开 http 和 https 网址）"});
    EXPECT_FALSE(ShownText().contains(kContent));
}

}  // namespace
