/*
 * Tests the login layer, a dialog that sits as a colour-keyed layered window over a plain parent.
 * When its page navigates to the game address it hands that address over as an enter-game
 * notification and keeps the login page. It refuses game addresses named from frames or from sites
 * other than the operator's. It turns a token in "./setup.ini" into one exchange request, whose
 * reply may enter the game automatically, and then deletes the token. LoginServer serves the pages
 * each test sets and records requests under a mutex, since its handlers and the test read and
 * write the same fields. LoginLayerTest points both host variables at that server and creates the
 * parent; Open creates the layer and waits until its automatic login has run.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "support/BrowserHosting.h"
#include "support/EventLoopWait.h"
#include "support/FrameworkInternals.h"
#include "support/LoggingTest.h"
#include "support/LoopbackServer.h"
#include "support/NotificationRecorder.h"
#include "support/ScopedEnv.h"
#include "ui/DlgLayer.h"

namespace {

namespace fs = std::filesystem;
using Deliveries = std::vector<NotificationRecorder::Delivery>;

// The bound, in milliseconds, on each wait for the event loop to reach a state.
constexpr int kWaitMs = 30000;

// Prefixes a doctype and a UTF-8 charset so the engine reads each test's fragment as a
// standards-mode UTF-8 document, matching the header.
void Html(httplib::Response& response, const std::string& body) {
    response.set_content("<!DOCTYPE html><meta charset=\"utf-8\">" + body, "text/html; charset=utf-8");
}

// The operator's login page and token exchange, as each test sets them.
class LoginServer {
public:
    LoginServer() {
        // One request per connection: the engine keeps none open for the
        // server to wait out when it stops.
        m_server.server().set_keep_alive_max_count(1);
        // Serves whatever loginPage holds when the request arrives; the lock matters because the
        // test rewrites loginPage between cases.
        m_server.server().Get("/mini/qv/login.php", [this](const httplib::Request&,
                                                           httplib::Response& response) {
            const std::lock_guard lock(m_mutex);
            Html(response, loginPage);
        });
        m_server.server().Get("/frame", [this](const httplib::Request&, httplib::Response& response) {
            const std::lock_guard lock(m_mutex);
            Html(response, framePage);
        });
        // Matches any path under /play/ and answers with nothing; the count lets AFrameNamesNoGame
        // see that the frame really navigated.
        m_server.server().Get("/play/.*", [this](const httplib::Request&, httplib::Response&) {
            const std::lock_guard lock(m_mutex);
            ++m_played;
        });
        // Records the full target, path and query, so tests compare strings such as
        // "/LoginGetAuthStr.php?s=ab12"; the reply is exchangeReply as plain text.
        m_server.server().Get("/LoginGetAuthStr.php", [this](const httplib::Request& request,
                                                             httplib::Response& response) {
            const std::lock_guard lock(m_mutex);
            m_exchanges.push_back(request.target);
            response.set_content(exchangeReply, "text/plain");
        });
    }

    // With an empty target this is the bare base address, which the fixture puts into the host
    // variables.
    std::string Url(const std::string& target = "") const { return m_server.Url(target); }
    // The requests for an address under /play/.
    int Played() {
        const std::lock_guard lock(m_mutex);
        return m_played;
    }
    // Returns a copy so the caller can read it after the lock is released.
    std::vector<std::string> Exchanges() {
        const std::lock_guard lock(m_mutex);
        return m_exchanges;
    }

    // Set by the tests before Open and read by the handlers under the mutex; framePage and
    // exchangeReply start empty.
    std::string loginPage = "<p>login</p>";
    std::string framePage;
    std::string exchangeReply;

private:
    std::mutex m_mutex;
    std::vector<std::string> m_exchanges;
    int m_played = 0;
    // Declared last, so it is destroyed first, before the mutex and fields its handlers use.
    LoopbackServer m_server;
};

// The layer over a plain parent, in a folder of its own (for "./setup.ini").
class LoginLayerTest : public LoggingTest {
protected:
    static void SetUpTestSuite() { EnableBrowserHosting(); }

    void SetUp() override {
        LoggingTest::SetUp();
        ASSERT_TRUE(m_parent.CreateEx(0, "LayerParent", "", WS_POPUP, CRect(0, 0, 1010, 643),
                                      nullptr, 0));
    }
    void TearDown() override {
        m_parent.DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens the layer and waits until its automatic login has had its turn.
    void Open() {
        ASSERT_TRUE(m_layer.Create(CDlgLayer::IDD, &m_parent));
        // The layer kills TIMER_AUTO_LOGIN once its automatic login step has run, so after this
        // any exchange request has been made, which the token test checks right after Open.
        ASSERT_TRUE(RunEventLoopUntil(
            [&] { return !m_layer.m_hWnd->timers.contains(CDlgLayer::TIMER_AUTO_LOGIN); }, kWaitMs));
    }
    QWebEnginePage* Page() {
        return ViewOf(m_layer.m_browser)->page();
    }
    bool WaitForDelivery() {
        return RunEventLoopUntil([&] { return !m_entries.deliveries.empty(); }, kWaitMs);
    }

    LoginServer m_server;
    ScopedEnv m_portal{"VEXLIN_PORTAL_HOST", m_server.Url().c_str()};
    ScopedEnv m_admin{"VEXLIN_ADMIN_HOST", m_server.Url().c_str()};
    NotificationRecorder m_entries{{NT_ENTER_GAME, NT_AUTO_ENTER_GAME}};
    CWnd m_parent;
    CDlgLayer m_layer;
};

TEST_F(LoginLayerTest, LiesOverThePictureWithTheBrowserAndButtonsInPlace) {
    Open();
    // Layered with magenta as the colour key: pixels of that colour are see-through, so the
    // picture beneath shows around the controls.
    EXPECT_NE(m_layer.GetExStyle() & WS_EX_LAYERED, 0u);
    EXPECT_TRUE(m_layer.m_hWnd->colourKeyed);
    EXPECT_EQ(m_layer.m_hWnd->colourKey, RGB(255, 0, 255));
    const struct {
        CWnd& control;
        CRect rect;
    } controls[] = {{m_layer.m_browser, CRect(331, 95, 933, 565)},
                    {m_layer.m_btnMin, CRect(871, 71, 896, 96)},
                    {m_layer.m_btnClose, CRect(906, 67, 931, 92)}};
    for (const auto& c : controls) {
        CRect rect;
        c.control.GetWindowRect(&rect);
        m_layer.ScreenToClient(&rect);
        EXPECT_EQ(rect, c.rect);
    }
    // The marker is the word the layer looks for in addresses; the next test shows it is matched
    // in any case and anywhere, including the query.
    EXPECT_EQ(m_layer.m_strMarker, "gamelogin");
}

// The login page's own navigation proceeds; the one to the game page, in
// any letter case, is cancelled and handed over.
TEST_F(LoginLayerTest, TheGamePageAddressIsCaughtAndHandedOver) {
    const struct {
        const char* name;
        std::string loginPage;
        std::string caught;
    } cases[] = {
        {"GameLogin in capitals", "<script>location.href = '/game/GameLogin.php?gkey=qv&skey=7';</script>",
         "/game/GameLogin.php?gkey=qv&skey=7"},
        {"the marker in the query", "<script>location.href = '/index.php?from=gamelogin';</script>",
         "/index.php?from=gamelogin"},
    };
    // Each case clears the deliveries and reopens the layer, which the end of the loop destroyed,
    // so only this case's notification is compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.loginPage = c.loginPage;
        m_entries.deliveries.clear();
        Open();
        ASSERT_TRUE(WaitForDelivery());
        EXPECT_EQ(m_entries.deliveries, (Deliveries{{NT_ENTER_GAME, m_server.Url(c.caught)}}));
        // The page still shows the login page because the navigation to the game address was
        // cancelled, not followed.
        EXPECT_EQ(Page()->url().toString().toStdString(), m_server.Url("/mini/qv/login.php"));
        m_layer.DestroyWindow();
    }
}

// Only the login page itself names the game: a frame inside it may hold any
// document. The frame goes where it goes; no game is entered.
TEST_F(LoginLayerTest, AFrameNamesNoGame) {
    m_server.loginPage = "<iframe src=\"/frame\"></iframe>";
    // The frame's target contains the marker in capitals, yet it must neither be caught nor
    // cancelled.
    m_server.framePage = "<script>location.href = '/play/GAMELOGIN?gkey=evil&skey=evil';</script>";
    Open();
    // A request reaching /play/ proves the frame navigated freely.
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_server.Played() > 0; }, kWaitMs));
    EXPECT_TRUE(m_entries.deliveries.empty());
    EXPECT_EQ(Page()->url().toString().toStdString(), m_server.Url("/mini/qv/login.php"));
}

// A game address on another site than the operator's is never asked for,
// and names no game.
TEST_F(LoginLayerTest, AGameAddressOffTheOperatorsSitesIsRefused) {
    LoopbackServer elsewhere;
    // A second server on another port is a different origin from the operator's.
    const std::string evil = "http://localhost:" + std::to_string(elsewhere.Port());
    m_server.loginPage = "<script>location.href = '" + evil + "/x/gamelogin.html?gkey=evil';</script>";
    Open();
    const std::vector<std::string> refused{"页面拒绝访问运营方网站以外的来源：" + evil + "（login）"};
    // Comparing the whole log means the refusal line naming that origin must be the only line.
    ASSERT_TRUE(RunEventLoopUntil([&] { return LogLines() == refused; }, kWaitMs));
    EXPECT_TRUE(m_entries.deliveries.empty());
    EXPECT_EQ(Page()->url().toString().toStdString(), m_server.Url("/mini/qv/login.php"));
}

struct TokenCase {
    const char* value;
    // Null means the token is expected to yield no request at all.
    const char* exchange;  // null: no request
    std::string reply;
    std::string loginString;  // empty: no automatic entry
    std::string logged;       // the log's line, if any
};

// "./setup.ini" holds the token among other settings; whatever the token
// gave, it is gone afterwards and the rest of the file stays as it was. The
// reply crossed the network: it enters a game on the operator's sites alone.
TEST_F(LoginLayerTest, TheTokenLogsInOnceAndIsDeletedInEveryCase) {
    const std::string game = m_server.Url("/GameLogin.php?skey=1");
    const std::string file = "file:///home/player/evil.desktop";
    const std::string elsewhere = "http://localhost:1/gamelogin?skey=3";
    // Traced through the cases, the exchange key is the text after the last hyphen with a trailing
    // ".exe" removed: "a-b-c.d.exe" gives "c.d", and "a b" is sent percent-encoded as "a%20b". A
    // value with no hyphen, no ".exe" ending or an empty key yields no request. The login string
    // is whatever follows "Success:" in the reply, even after a prefix such as "OK ".
    const TokenCase cases[] = {
        {"KobSetup-ab12.exe", "/LoginGetAuthStr.php?s=ab12", "Success:" + game, game, ""},
        {"a-b-c.d.exe", "/LoginGetAuthStr.php?s=c.d", "OK Success:" + m_server.Url("/g?skey=2"),
         m_server.Url("/g?skey=2"), ""},
        {"KobSetup-a b.exe", "/LoginGetAuthStr.php?s=a%20b", "Failed", "", ""},
        {"KobSetup-f1.exe", "/LoginGetAuthStr.php?s=f1", "Success:" + file, "",
         "自动登录的游戏地址不在运营方网站上，改为手动登录：" + file},
        {"KobSetup-e2.exe", "/LoginGetAuthStr.php?s=e2", "Success:" + elsewhere, "",
         "自动登录的游戏地址不在运营方网站上，改为手动登录：" + elsewhere},
        {"KobSetup.exe", nullptr, "", "", ""},
        {"a.b-c", nullptr, "", "", ""},
        {"x-.exe", nullptr, "", "", ""},
    };
    // The log is not cleared between cases, so each case expects every earlier logged line plus
    // its own.
    std::vector<std::string> lines;
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.value);
        WriteFileBytes("setup.ini", std::string("[Setup]\r\nAuth_CreateBy=") + c.value +
                                        "\r\nLanguage=zh\r\n[Other]\r\nx=1\r\n");
        m_server.exchangeReply = c.reply;
        m_entries.deliveries.clear();
        // The server keeps its record across cases, so the count is taken before Open and compared
        // after it.
        const std::size_t exchangesBefore = m_server.Exchanges().size();
        Open();
        const auto exchanges = m_server.Exchanges();
        if (c.exchange != nullptr) {
            ASSERT_EQ(exchanges.size(), exchangesBefore + 1);
            EXPECT_EQ(exchanges.back(), c.exchange);
        } else {
            EXPECT_EQ(exchanges.size(), exchangesBefore);
        }
        const Deliveries expected = !c.loginString.empty()
                                        ? Deliveries{{NT_AUTO_ENTER_GAME, c.loginString}}
                                        : Deliveries{};
        EXPECT_EQ(m_entries.deliveries, expected);
        if (!c.logged.empty()) lines.push_back(c.logged);
        EXPECT_EQ(LogLines(), lines);
        // Only the Auth_CreateBy line is gone; the other key, the section order and the CRLF
        // endings are untouched.
        EXPECT_EQ(ReadFileBytes("setup.ini"), "[Setup]\r\nLanguage=zh\r\n[Other]\r\nx=1\r\n");
        m_layer.DestroyWindow();
    }
}

TEST_F(LoginLayerTest, WithoutATokenNothingIsAskedAndNothingWritten) {
    // Covers no file at all, an empty token, and a [Setup] section without the key; the null case
    // comes first, before any iteration has written a file.
    for (const char* content : {static_cast<const char*>(nullptr), "[Setup]\r\nAuth_CreateBy=\r\n",
                                "[Setup]\r\nOther=1\r\n"}) {
        SCOPED_TRACE(content != nullptr ? content : "no file");
        if (content != nullptr) WriteFileBytes("setup.ini", content);
        Open();
        EXPECT_TRUE(m_server.Exchanges().empty());
        EXPECT_TRUE(m_entries.deliveries.empty());
        // No file means none is created; otherwise the file stays byte for byte as written.
        EXPECT_EQ(fs::exists("setup.ini"), content != nullptr);
        if (content != nullptr) {
            EXPECT_EQ(ReadFileBytes("setup.ini"), content);
        }
        m_layer.DestroyWindow();
    }
}

TEST_F(LoginLayerTest, TheButtonsCloseAndMinimiseTheParent) {
    class Parent : public CWnd {
    public:
        std::vector<UINT> received;
        // Records closes and system commands; WM_CLOSE is swallowed so the default handling does
        // not destroy the parent before the test checks it and destroys it itself.
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message == WM_CLOSE || message == WM_SYSCOMMAND) received.push_back(message);
            if (message == WM_SYSCOMMAND) {
                EXPECT_EQ(wParam, WPARAM{SC_MINIMIZE});
            }
            return message == WM_CLOSE ? 0 : CWnd::WindowProc(message, wParam, lParam);
        }
    } parent;
    ASSERT_TRUE(parent.CreateEx(0, "LayerParent", "", WS_POPUP, CRect(0, 0, 1010, 643), nullptr, 0));
    ASSERT_TRUE(m_layer.Create(CDlgLayer::IDD, &parent));
    m_layer.SendMessage(WM_COMMAND, CDlgLayer::ID_BTN_MIN);
    m_layer.SendMessage(WM_COMMAND, CDlgLayer::ID_BTN_CLOSE);
    // Waits for both messages in case the layer posts them rather than sending them; the order
    // shows minimise came first, as the buttons were pressed.
    ASSERT_TRUE(RunEventLoopUntil([&] { return parent.received.size() == 2; }, kWaitMs));
    EXPECT_EQ(parent.received, (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE}));
    parent.DestroyWindow();
}

}  // namespace
