/*
 * Tests CWebBrowser2, the client's browser window built on the web engine, through the BrowserTest
 * fixture and its host window m_host. m_host records the addresses raised through BeforeNavigate2,
 * whether each came from the top page or a frame, and cancels those that carry its marker. The
 * tests cover creation as a child window with the client's control site, one persistent profile
 * shared by all browsers, Chinese pages, resizing, and binding from dialog templates. They also
 * cover Navigate2, Refresh, Stop and SetSilent, calls made before a window exists, and navigation
 * events from pages and their frames. Pages load from the fixture's server by path, and Run
 * evaluates script in the page and returns its value.
 */
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>
#include <mutex>
#include <string>

#include "BrowserTest.h"
#include "browser/CustomControlSite.h"
#include "browser/WebBrowser2.h"
#include "framework/windows/Dialog.h"
#include "support/ClosedPort.h"
#include "support/ScopedEnv.h"

namespace {

using Urls = std::vector<std::string>;

// True only when the control site registered for the window's handle is the client's
// CCustomControlSite. A site of another type, or none, fails the dynamic_cast and gives false.
bool HasClientSite(const CWnd& browser) {
    return dynamic_cast<CCustomControlSite*>(GetControlSite(browser.m_hWnd)) != nullptr;
}

// Create.
using WebBrowser2Test = BrowserTest;

// The checks read parent, control id and visibility exactly as the fixture's Create left them:
// child of m_host with id 100.
TEST_F(WebBrowser2Test, CreateMakesAVisibleChildWithItsId) {
    EXPECT_EQ(m_browser.GetParent(), &m_host);
    EXPECT_EQ(m_browser.GetDlgCtrlID(), 100u);
    EXPECT_TRUE(m_browser.IsWindowVisible());
}

TEST_F(WebBrowser2Test, CreateGivesTheClientsSite) { EXPECT_TRUE(HasClientSite(m_browser)); }

// Cookies and storage stay on disk for the next start, for every page alike.
TEST_F(WebBrowser2Test, PagesKeepTheirCookiesInThePersistentProfile) {
    ASSERT_TRUE(Load("/blank"));
    // A max-age of 2592000 seconds makes the cookie persistent, so the engine has to write it to
    // the profile's Cookies file rather than keep it only in memory.
    Run("document.cookie = 'remembered=player; max-age=2592000; path=/'");
    QWebEngineProfile* profile = ViewOf(m_browser)->page()->profile();
    EXPECT_FALSE(profile->isOffTheRecord());
    // The storage folder is expected to be exactly XDG_DATA_HOME followed by /vexlin.
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + "/vexlin";
    EXPECT_EQ(profile->persistentStoragePath(), folder);
    // The engine writes the cookie file some time after the script runs, so it is polled rather
    // than checked once.
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(folder + "/Cookies"); }));
    // A second browser under the same host, with id 101, must get the very same profile object, so
    // every page shares one cookie store.
    CWebBrowser2 other;
    ASSERT_TRUE(other.Create("", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &m_host, 101));
    EXPECT_EQ(ViewOf(other)->page()->profile(), profile);
}

// The client speaks Chinese: the servers are asked for Chinese pages, and the
// engine's own pages are in Chinese.
TEST_F(WebBrowser2Test, TheEngineSpeaksChinese) {
    LoopbackServer server;
    // The loopback server is listed as the resource host only while this object lives, so the
    // browser lets its page load.
    const ScopedEnv listed("VEXLIN_RESOURCE_HOST", server.Url("").c_str());
    // The handler runs on the server's thread, so the header it records is written and read back
    // under this mutex.
    std::mutex lock;
    std::string asked;
    server.server().Get("/language", [&](const httplib::Request& request, httplib::Response& response) {
        const std::lock_guard guard(lock);
        asked = request.get_header_value("Accept-Language");
        response.set_content("<html><body>ok</body></html>", "text/html");
    });
    ASSERT_TRUE(Load(m_browser, server.Url("/language")));
    {
        const std::lock_guard guard(lock);
        EXPECT_TRUE(asked.starts_with("zh-CN")) << asked;
    }
    const std::string closed = ClosedPortUrl();
    // A closed port is listed as the admin host, so the navigation is allowed and then fails to
    // connect. This brings up the engine's own error page, whose text is checked for Chinese.
    const ScopedEnv closedListed("VEXLIN_ADMIN_HOST", closed.c_str());
    Load(m_browser, closed);
    // The error page renders after the failed load, so its body text is polled; on failure the
    // message prints what the body held.
    EXPECT_TRUE(WaitFor([&] {
        return Run("document.body ? document.body.innerText : ''").toString().contains("无法访问");
    })) << Run("document.body ? document.body.innerText : ''").toString().toStdString();
}

TEST_F(WebBrowser2Test, TheViewFollowsTheWindowsSize) {
    // The view's size is checked right after MoveWindow with no wait, so the resize must reach the
    // view synchronously.
    m_browser.MoveWindow(0, 0, 300, 200);
    EXPECT_EQ(ViewOf(m_browser)->size(), QSize(300, 200));
}

// Binding from a dialog template.
struct TemplateCase {
    // Resource id of the dialog template to create.
    UINT templateId;
    // Id of the browser control inside that template, which DDX_Control binds to m_browser.
    int controlId;
};

// A dialog whose data exchange subclasses the template's control of the given id into m_browser,
// the way a browser declared in a template gets bound.
class TemplateDialog : public CDialog {
public:
    explicit TemplateDialog(int controlId) : m_controlId(controlId) {}
    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, m_controlId, m_browser);
    }

    CWebBrowser2 m_browser;

private:
    int m_controlId;
};

class WebBrowser2TemplateTest : public BrowserTest,
                                public ::testing::WithParamInterface<TemplateCase> {};

// For each template, the bound browser must have the template's id and the client's site, and must
// expose window.external.ismc to page script.
TEST_P(WebBrowser2TemplateTest, TheTemplatesBrowserBindsWithTheClientsSite) {
    TemplateDialog dialog(GetParam().controlId);
    ASSERT_TRUE(dialog.Create(GetParam().templateId));
    ASSERT_NE(dialog.m_browser.m_hWnd, nullptr);
    EXPECT_EQ(dialog.m_browser.GetDlgCtrlID(), static_cast<UINT>(GetParam().controlId));
    EXPECT_TRUE(HasClientSite(dialog.m_browser));
    ASSERT_TRUE(Load(dialog.m_browser, PageUrl("/blank")));
    // Comparing with == true reads the value the client's site hands page script through
    // window.external.
    EXPECT_EQ(Run(dialog.m_browser, "window.external.ismc == true"), QVariant(true));
}

// The login layer's browser and the chat window's.
INSTANTIATE_TEST_SUITE_P(LayerAndChat, WebBrowser2TemplateTest,
                         ::testing::Values(TemplateCase{103, 1000}, TemplateCase{134, 1003}));

// Operations.
TEST_F(WebBrowser2Test, Navigate2LoadsTheAddress) {
    ASSERT_TRUE(Load("/blank"));
    EXPECT_EQ(ViewOf(m_browser)->url().toString().toStdString(), PageUrl("/blank"));
}

TEST_F(WebBrowser2Test, RefreshReloadsThePage) {
    ASSERT_TRUE(Load("/blank"));
    // The marker exists only in the page's script state, so a real reload clears it and typeof
    // then gives undefined.
    Run("window.marker = 1");
    // The spy is attached before Refresh so that a quick loadFinished is not missed.
    QSignalSpy finished(ViewOf(m_browser)->page(), &QWebEnginePage::loadFinished);
    m_browser.Refresh();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(Run("typeof window.marker"), QVariant("undefined"));
}

// Keys typed into a page pass the windows' pre-translation first.
TEST_F(WebBrowser2Test, AKeyInThePageReachesTheHostsPreTranslateMessage) {
    ASSERT_TRUE(Load("/blank"));
    QWidget* input = ViewOf(m_browser)->focusProxy();
    ASSERT_NE(input, nullptr);
    // F5 is followed by an ordinary key. Only F5 may be swallowed, so the count must be exactly 1.
    QTest::keyClick(input, Qt::Key_F5);
    QTest::keyClick(input, Qt::Key_A);
    EXPECT_EQ(m_host.swallowedF5, 1);
}

TEST_F(WebBrowser2Test, StopEndsANavigationInProgress) {
    // The count taken before navigating lets the wait see that this test's own slow request
    // reached the server, so Stop cuts a navigation that is really in progress.
    const int served = SlowPagesServed();
    QSignalSpy finished(ViewOf(m_browser)->page(), &QWebEnginePage::loadFinished);
    m_browser.Navigate2(PageUrl("/slow-page"));
    ASSERT_TRUE(WaitFor([&] { return SlowPagesServed() > served; }));
    m_browser.Stop();
    ASSERT_TRUE(finished.wait(30000));
    // The first argument of loadFinished is its ok flag; false means the load ended without
    // completing.
    EXPECT_FALSE(finished.first().first().toBool());
}

TEST_F(WebBrowser2Test, SilentAnswersScriptDialogsWithoutShowingThem) {
    // With Silent set, alert, confirm and prompt are answered without a modal widget, and the page
    // records undefined, false and null as their results.
    m_browser.SetSilent(TRUE);
    ASSERT_TRUE(Load("/dialogs"));
    EXPECT_EQ(Run("window.answers"), QVariant("undefined,false,null"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A browser that was never created has no window, so each operation must return quietly and leave
// m_hWnd null.
TEST(WebBrowser2WithoutWindow, CallsDoNothing) {
    CWebBrowser2 browser;
    browser.Navigate2("http://127.0.0.1:1/");
    browser.SetSilent(TRUE);
    browser.Stop();
    browser.Refresh();
    EXPECT_EQ(browser.m_hWnd, nullptr);
}

// BeforeNavigate2.
TEST_F(WebBrowser2Test, Navigate2RaisesBeforeNavigate2) {
    ASSERT_TRUE(Load("/blank"));
    EXPECT_EQ(m_host.navigations, Urls{PageUrl("/blank")});
}

TEST_F(WebBrowser2Test, ANavigationWithTheMarkerIsCancelledAndThePageStays) {
    ASSERT_TRUE(Load("/blank"));
    // This address is expected to match the host's cancel marker, so the navigation is stopped
    // before the page is replaced.
    Run("window.marker = 1; location.href = '/GameLogin.php?gkey=qv&skey=7'");
    ASSERT_TRUE(WaitFor([&] { return !m_host.cancelled.empty(); }));
    EXPECT_EQ(m_host.cancelled, Urls{PageUrl("/GameLogin.php?gkey=qv&skey=7")});
    // window.marker surviving shows that the page was never reloaded.
    EXPECT_EQ(Run("window.marker"), QVariant(1));
    EXPECT_EQ(ViewOf(m_browser)->url().toString().toStdString(), PageUrl("/blank"));
}

TEST_F(WebBrowser2Test, ANavigationWithoutTheMarkerProceeds) {
    ASSERT_TRUE(Load("/blank"));
    ASSERT_TRUE(Load("/early"));
    EXPECT_TRUE(m_host.cancelled.empty());
    EXPECT_EQ(ViewOf(m_browser)->url().toString().toStdString(), PageUrl("/early"));
}

TEST_F(WebBrowser2Test, AFramesNavigationReachesTheHandler) {
    // The frame in /with-frame loads /early, so two navigations arrive, the page first and then
    // its frame.
    ASSERT_TRUE(Load("/with-frame"));
    EXPECT_EQ(m_host.navigations, (Urls{PageUrl("/with-frame"), PageUrl("/early")}));
}

TEST_F(WebBrowser2Test, AFramesNavigationCanBeCancelled) {
    // Cancelling by the frame's path stops only the frame: its window then lacks the early global
    // that the /early page would define.
    m_host.cancelMarker = "/early";
    ASSERT_TRUE(Load("/with-frame"));
    EXPECT_EQ(m_host.cancelled, Urls{PageUrl("/early")});
    EXPECT_EQ(Run("typeof document.querySelector('iframe').contentWindow.early"),
              QVariant("undefined"));
}

}  // namespace
