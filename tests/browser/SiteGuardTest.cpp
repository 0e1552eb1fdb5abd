// The engine fetches the operator's sites alone: a third-party site on
// another host name (localhost, where the operator is 127.0.0.1) and a port
// of its own receives nothing a page of the operator's asks of it, whatever
// asks (the page's script, a frame, a picture, a socket, a redirect), and the
// page stays where it is.
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "BrowserTest.h"
#include "CountingSite.h"
#include "support/BrowserInternals.h"
#include "support/EventLoopWait.h"
#include "support/LoggingTest.h"
#include "support/RecordingServices.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "util/Log.h"

namespace {

using Lines = std::vector<std::string>;

// The operator's own server, listed as its portal, whose pages each test
// writes; it counts the times each was asked for.
class OperatorSite {
public:
    void Serve(const std::string& path, const std::string& body) {
        m_server.server().Get(path, [this, path, body](const httplib::Request&,
                                                       httplib::Response& response) {
            {
                const std::lock_guard lock(m_mutex);
                ++m_served[path];
            }
            response.set_content("<!DOCTYPE html><meta charset=\"utf-8\">" + body,
                                 "text/html; charset=utf-8");
        });
    }
    int Served(const std::string& path) {
        const std::lock_guard lock(m_mutex);
        return m_served[path];
    }
    std::string Url(const std::string& path) const { return m_server.Url(path); }

private:
    LoopbackServer m_server;
    const ScopedEnv m_listed{"VEXLIN_PORTAL_HOST", m_server.Url("").c_str()};
    std::mutex m_mutex;
    std::map<std::string, int> m_served;
};

class SiteGuardTest : public BrowserTest {
protected:
    void SetUp() override {
        InitLog();
        BrowserTest::SetUp();
        m_browser.SetPageName("game");
    }

    std::string PageAddress() { return ViewOf(m_browser)->page()->url().toString().toStdString(); }
    Lines LogLines() const { return ReadLogLines(m_dir.path() / "Vexlin.log"); }
    bool WaitForLog(const Lines& lines) { return WaitFor([&] { return LogLines() == lines; }); }
    std::string Refused(const std::string& asker) const {
        return "页面拒绝访问运营方网站以外的来源：" + m_third.OtherName() + "（" + asker + "）";
    }

    TempDir m_dir;
    ScopedCurrentDir m_cwd{m_dir.path()};
    OperatorSite m_operator;
    CountingSite m_third;
};

// The game page's script sends the page to another site: never asked for,
// and the game stays.
TEST_F(SiteGuardTest, APageIsNotTakenToAnotherSite) {
    m_operator.Serve("/game", "<script>location.href = '" + m_third.OtherName() + "/phish';</script>");
    m_browser.Navigate2(m_operator.Url("/game"));
    ASSERT_TRUE(WaitForLog({Refused("game")}));
    EXPECT_EQ(m_third.Requests(), 0);
    EXPECT_EQ(PageAddress(), m_operator.Url("/game"));
}

// Nothing a page asks for on its own reaches the other site: its frame,
// picture, script, style, fetch, XHR, beacon and web socket. The origin is
// named once.
TEST_F(SiteGuardTest, NoRequestOfAPageReachesAnotherSite) {
    const std::string third = m_third.OtherName();
    m_operator.Serve(
        "/game",
        "<iframe src=\"" + third + "/frame\"></iframe>"
        "<img src=\"" + third + "/picture.png\">"
        "<link rel=\"stylesheet\" href=\"" + third + "/style.css\">"
        "<script src=\"" + third + "/script.js\"></script>"
        "<script>"
        "window.settled = 0;"
        "const settle = () => { window.settled += 1; };"
        "fetch('" + third + "/fetch').then(settle, settle);"
        "const xhr = new XMLHttpRequest(); xhr.open('GET', '" + third + "/xhr');"
        "xhr.onloadend = settle; xhr.send();"
        "navigator.sendBeacon('" + third + "/beacon', 'x');"
        "const socket = new WebSocket('ws://localhost:" + third.substr(third.rfind(':') + 1) +
            "/socket'); socket.onerror = settle; socket.onclose = settle;"
        "</script>");
    ASSERT_TRUE(Load(m_browser, m_operator.Url("/game")));
    ASSERT_TRUE(WaitFor([&] { return Run("window.settled").toInt() >= 3; }));
    const Lines lines = LogLines();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_TRUE(lines[0] == Refused("game") || lines[0] == Refused(m_operator.Url("/game")))
        << lines[0];
    EXPECT_EQ(m_third.Requests(), 0) << ::testing::PrintToString(m_third.Targets());
    EXPECT_EQ(PageAddress(), m_operator.Url("/game"));
}

// A picture the operator's site redirects to another site never reaches the
// page. The engine (Qt 6.4) asks the client about a redirect of a page's
// picture or script only once it has sent the request on, so that request
// may reach the other site; what it answers is dropped.
TEST_F(SiteGuardTest, WhatARedirectLeadsToElsewhereNeverReachesThePage) {
    const std::string redirected = m_third.OtherName() + "/redirected.png";
    m_operator.Serve("/game", "<img src=\"" + m_operator.Url("/redirect?to=" + redirected) +
                                  "\" onload=\"window.shown = 'loaded'\""
                                  " onerror=\"window.shown = 'refused'\">");
    ASSERT_TRUE(Load(m_browser, m_operator.Url("/game")));
    ASSERT_TRUE(WaitFor([&] { return !Run("window.shown").isNull(); }));
    EXPECT_EQ(Run("window.shown"), QVariant("refused"));
    EXPECT_EQ(LogLines(), Lines{Refused(m_operator.Url("/game"))});
}

// The engine asks no one before a page goes to about:blank: the page is
// taken back to its address, a few times, then shows the local page.
TEST_F(SiteGuardTest, APageThatLeavesWithoutAskingIsTakenBack) {
    m_operator.Serve("/once", "<script>if (!sessionStorage.left) {"
                              "  sessionStorage.left = 1; location.href = 'about:blank'; }</script>");
    ASSERT_TRUE(Load(m_browser, m_operator.Url("/once")));
    ASSERT_TRUE(WaitFor([&] { return m_operator.Served("/once") == 2; }));
    ASSERT_TRUE(WaitFor([&] { return PageAddress() == m_operator.Url("/once"); }));
    EXPECT_EQ(LogLines(), Lines{"页面离开了运营方网站：game，about:blank，重新打开它的网址。"});

    m_operator.Serve("/always", "<script>location.href = 'about:blank';</script>");
    m_browser.Navigate2(m_operator.Url("/always"));
    ASSERT_TRUE(WaitFor([&] { return ViewOf(m_browser)->page()->url() == StoppedPageUrl(); }));
    EXPECT_EQ(m_operator.Served("/always"), 4);
    const std::string back = "页面离开了运营方网站：game，about:blank，重新打开它的网址。";
    EXPECT_EQ(LogLines(), (Lines{back, back, back, back,
                                 "页面多次离开运营方网站：game，about:blank，显示本地页面。"}));
}

// Frames are told apart from the page for the window that hosts them.
TEST_F(SiteGuardTest, TheWindowIsToldWhichFrameNavigates) {
    m_operator.Serve("/page", "<iframe src=\"/frame\"></iframe>");
    m_operator.Serve("/frame", "");
    m_host.cancelMarker = "no such marker";
    ASSERT_TRUE(Load(m_browser, m_operator.Url("/page")));
    ASSERT_TRUE(WaitFor([&] { return m_host.navigations.size() == 2; }));
    EXPECT_EQ(m_host.navigations, (Lines{m_operator.Url("/page"), m_operator.Url("/frame")}));
    EXPECT_EQ(m_host.frames, (std::vector<BrowserFrame>{BrowserFrame::Top, BrowserFrame::Inner}));
}

// A new window opens in the system browser when the player asked for it, to
// any site of the web; a page's own is refused. No window of the client's.
TEST_F(SiteGuardTest, ANewWindowIsThePlayersInTheSystemBrowser) {
    RecordingShell shell;
    const std::string wanted = m_third.OtherName() + "/news";
    m_operator.Serve("/page", "<a target=\"_blank\" href=\"" + wanted +
                                  "\" onmousedown=\"window.pressed = true\""
                                  " style=\"display:block;width:100%;height:100%\">news</a>");
    ASSERT_TRUE(Load(m_browser, m_operator.Url("/page")));
    ASSERT_TRUE(ClickUntilHeard());
    ASSERT_TRUE(WaitFor([&] { return !shell.calls.empty(); }));
    EXPECT_EQ(shell.calls[0].file, wanted);

    const std::string popup = m_third.OtherName() + "/popup";
    Run(QString::fromStdString("window.open('" + popup + "')"));
    ASSERT_TRUE(WaitForLog({"页面拒绝打开新窗口：game，" + popup}));
    EXPECT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(m_third.Requests(), 0);
}

}  // namespace
