// The login page loads, unseen, while the version check travels: a loopback
// operator holds the check's answer until the test lets it go, and the real
// game window, update picture and login layer start as the client does.
#include <gtest/gtest.h>

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "GameWindowTestBase.h"
#include "service/UpdateKey.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackServer.h"
#include "support/NotificationRecorder.h"
#include "support/Releases.h"

namespace {

constexpr int kWaitMs = 30000;
const std::string kKeyFolder = VEXLIN_TEST_KEY_FOLDER;
const char kGamePath[] = "/game/GameLogin.php";
const std::string kGameAddress = std::string(kGamePath) + "?gkey=qv&skey=7";

// The admin server: the update script, answering only once the test lets
// it, and the token exchange, which it counts.
class HeldCheck {
public:
    HeldCheck() {
        m_server.server().Get("/VexlinUpdate.php", [this](const httplib::Request&,
                                                           httplib::Response& response) {
            ++m_asked;
            m_released.wait_for(std::chrono::seconds(60));
            response.set_content(m_version, "text/plain");
        });
        m_server.server().Get("/LoginGetAuthStr.php",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  ++m_exchanges;
                                  response.set_content("Failed", "text/plain");
                              });
    }
    ~HeldCheck() { Answer("1.0.0.6"); }

    std::string Url() const { return m_server.Url(""); }
    bool Asked() const { return m_asked > 0; }
    int Exchanges() const { return m_exchanges; }
    // Lets the check's answer go: `version`.
    void Answer(const std::string& version) {
        if (std::exchange(m_answered, true)) return;
        m_version = version;
        m_release.set_value();
    }

private:
    std::atomic<int> m_asked = 0;
    std::atomic<int> m_exchanges = 0;
    bool m_answered = false;
    std::string m_version;
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
    LoopbackServer m_server;
};

// The login page and the game page, each request in the order it came.
class LoginSite {
public:
    LoginSite() {
        m_server.server().set_keep_alive_max_count(1);
        const auto record = [this](const httplib::Request& request) {
            const std::lock_guard lock(m_mutex);
            m_requests.push_back(request.path);
        };
        m_server.server().Get("/mini/qv/login.php", [this, record](const httplib::Request& request,
                                                                    httplib::Response& response) {
            record(request);
            const std::lock_guard lock(m_mutex);
            response.set_content("<!DOCTYPE html><title>login</title>" + loginScript, "text/html");
        });
        m_server.server().Get(R"(/game/.*)",
                              [record](const httplib::Request& request, httplib::Response& response) {
                                  record(request);
                                  response.set_content("<!DOCTYPE html><p>game</p>", "text/html");
                              });
    }

    std::string Url(const std::string& target = "") const { return m_server.Url(target); }
    std::vector<std::string> Requests() {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }
    int Count(const std::string& path) {
        const auto requests = Requests();
        return static_cast<int>(std::count(requests.begin(), requests.end(), path));
    }

    // Script the login page runs as it loads.
    std::string loginScript;

private:
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    LoopbackServer m_server;
};

// The game window as the application makes it, in a folder with the
// client's executable and a one-time login token, its start posted.
class StartAheadTest : public GameWindowTestBase {
protected:
    void SetUp() override {
        if (!UpdateRootKeys().empty() && kKeyFolder.empty()) {
            GTEST_SKIP() << "the client carries root keys whose private halves the tests lack";
        }
        GameWindowTestBase::SetUp();
        WriteFileBytes(m_process.executable, "the client's own executable");
        WriteFileBytes("setup.ini", "[Setup]\r\nAuth_CreateBy=KobSetup-t0ken.exe\r\n");
    }

    // Posts the start and waits until the login page has run its script
    // (its title set), the check still held.
    void StartAndLoadTheLogin() {
        PostNotification(NT_CHECK_UPDATE);
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_login.Count("/mini/qv/login.php") == 1; },
                                      kWaitMs));
        ASSERT_TRUE(RunEventLoopUntil([&] { return LoginPage() != nullptr &&
                                                   LoginPage()->title() == "shown"; },
                                      kWaitMs));
        // What the page set off meanwhile (a navigation, the token's turn)
        // has had its time.
        QTest::qWait(300);
        ASSERT_TRUE(m_check.Asked());
    }
    QWebEnginePage* LoginPage() {
        CDlgLayer& layer = m_game->m_dlgStartup.m_dlgLayer;
        return layer.m_browser.m_hWnd != nullptr ? ViewOf(layer.m_browser)->page() : nullptr;
    }
    // Whether the start-up picture and the login layer are both shown, or
    // either of them.
    bool LoginShown() { return StartUpWindowsShown() == 2; }
    bool AnyOfTheLoginShown() { return StartUpWindowsShown() > 0; }
    int StartUpWindowsShown() {
        CVexlinDlg& startup = m_game->m_dlgStartup;
        if (startup.m_hWnd == nullptr) return 0;
        return (startup.IsWindowVisible() ? 1 : 0) +
               (startup.m_dlgLayer.m_hWnd != nullptr && startup.m_dlgLayer.IsWindowVisible() ? 1 : 0);
    }

    HeldCheck m_check;
    LoopbackServer m_resources;
    LoginSite m_login;
    ScopedEnv m_admin{"VEXLIN_ADMIN_HOST", m_check.Url().c_str()};
    ScopedEnv m_resource{"VEXLIN_RESOURCE_HOST", m_resources.Url("").c_str()};
    ScopedEnv m_portal{"VEXLIN_PORTAL_HOST", m_login.Url().c_str()};
    ScopedEnv m_api{"VEXLIN_API_HOST", m_login.Url().c_str()};
    NotificationRecorder m_entries{{NT_START_UP, NT_ENTER_GAME, NT_AUTO_ENTER_GAME}};
};

// The login page's request goes out before the check's answer; until the
// answer says there is no update, nothing is shown and the token waits; then
// the page is shown as it loaded, without a second request, and the token
// has its turn.
TEST_F(StartAheadTest, TheLoginPageLoadsWhileTheCheckTravels) {
    m_login.loginScript = "<script>document.title = 'shown';</script>";
    StartAndLoadTheLogin();
    EXPECT_FALSE(AnyOfTheLoginShown());
    EXPECT_EQ(m_check.Exchanges(), 0);
    EXPECT_TRUE(m_entries.deliveries.empty());

    m_check.Answer("1.0.0.6");
    ASSERT_TRUE(RunEventLoopUntil([&] { return LoginShown(); }, kWaitMs));
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_check.Exchanges() == 1; }, kWaitMs));
    EXPECT_EQ(m_login.Requests(), std::vector<std::string>{"/mini/qv/login.php"});
    EXPECT_EQ(LoginPage()->url().toString().toStdString(), m_login.Url("/mini/qv/login.php"));
    EXPECT_EQ(m_entries.deliveries.front().name, NT_START_UP);
}

// The page leads to the game while the check travels, and the check finds an
// update: the client installs it and ends, the login never shown, the game
// never entered, the token never exchanged.
TEST_F(StartAheadTest, AnUpdateActsOnNothingTheLoginPageDid) {
    PublishRelease(m_resources, "1.0.0.7", "#!/bin/sh\nexit 0\n", kKeyFolder);
    m_login.loginScript =
        "<script>document.title = 'shown'; location.href = '" + kGameAddress +
        "';</script>";
    StartAndLoadTheLogin();
    m_check.Answer("1.0.0.7");
    bool shown = false;
    ASSERT_TRUE(RunEventLoopUntil(
        [&] {
            shown = shown || AnyOfTheLoginShown();
            return !m_process.exitCodes.empty();
        },
        kWaitMs));
    EXPECT_FALSE(shown);
    EXPECT_TRUE(m_entries.deliveries.empty());
    EXPECT_EQ(m_check.Exchanges(), 0);
    EXPECT_EQ(m_login.Requests(), std::vector<std::string>{"/mini/qv/login.php"});
}

// An update that falls through (the release's manifest is not there) goes on
// to the login: the page as it loaded, and the game address it led to
// meanwhile entered then, once.
TEST_F(StartAheadTest, AnUpdateThatFallsThroughHandsOverWhatThePageHeld) {
    m_login.loginScript =
        "<script>document.title = 'shown'; location.href = '" + kGameAddress +
        "';</script>";
    StartAndLoadTheLogin();
    EXPECT_TRUE(m_entries.deliveries.empty());
    m_check.Answer("1.0.0.7");
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_entries.deliveries.size() >= 2; }, kWaitMs));
    EXPECT_EQ(m_entries.deliveries[0].name, NT_START_UP);
    EXPECT_EQ(m_entries.deliveries[1], (NotificationRecorder::Delivery{
                                           NT_ENTER_GAME, m_login.Url(kGameAddress)}));
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_login.Count(kGamePath) == 1; }, kWaitMs));
    EXPECT_EQ(m_login.Count("/mini/qv/login.php"), 1);
    EXPECT_TRUE(m_game->IsWindowVisible());
}

}  // namespace
