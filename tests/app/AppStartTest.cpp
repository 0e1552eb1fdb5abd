#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/VexlinApp.h"
#include "browser/CustomControlSite.h"
#include "framework/toolkit/Toolkit.h"
#include "support/EventLoopWait.h"
#include "support/FrameworkInternals.h"
#include "support/LoggingTest.h"
#include "support/LoopbackServer.h"
#include "support/NotificationRecorder.h"
#include "support/ScopedEnv.h"
#include "ui/WndGame.h"

namespace {

using Names = std::vector<std::string>;

// The operator's update script (this very version) and a login page that
// goes to the game as soon as it is shown.
class Operator {
public:
    Operator() {
        m_server.server().set_keep_alive_max_count(1);
        m_server.server().Get("/VexlinUpdate.php", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("1.0.0.6", "text/plain");
        });
        m_server.server().Get("/mini/qv/login.php", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<script>location.href = '/game/GameLogin.php?gkey=qv&skey=7';</script>",
                                 "text/html");
        });
    }
    std::string Url(const std::string& target = "") const { return m_server.Url(target); }

private:
    LoopbackServer m_server;
};

// The application's start, in a folder of its own, up to the game's address.
class AppStartTest : public LoggingTest {
protected:
    // The game window goes as no main window: that would end the toolkit's
    // event loops for the tests that follow in this process.
    void TearDown() override {
        if (CWnd* game = std::exchange(m_app.m_pMainWnd, nullptr)) game->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CWndGame& Game() { return static_cast<CWndGame&>(*m_app.m_pMainWnd); }
    Names Delivered() const {
        Names names;
        for (const auto& delivery : m_notifications.deliveries) names.push_back(delivery.name);
        return names;
    }

    Operator m_operator;
    ScopedEnv m_admin{"VEXLIN_ADMIN_HOST", m_operator.Url().c_str()};
    ScopedEnv m_portal{"VEXLIN_PORTAL_HOST", m_operator.Url().c_str()};
    ScopedEnv m_api{"VEXLIN_API_HOST", m_operator.Url().c_str()};
    NotificationRecorder m_notifications{{NT_CHECK_UPDATE, NT_START_UP, NT_ENTER_GAME}};
    CVexlinApp m_app;
};

TEST_F(AppStartTest, PreparesTheProcessAndShowsTheUpdateCheckWithTheGameWindowHidden) {
    WriteFileBytes("Vexlin.log", "lines of the last run\r\n");
    ASSERT_TRUE(m_app.InitApplication());
    ASSERT_TRUE(m_app.InitInstance());
    // Emptied, then how the pages are drawn and how the engine is started
    // (as root, without its sandbox).
    std::vector<std::string> started{"页面绘制：" + framework::Drawing().reason};
    started.insert(started.end(), framework::EngineSwitchNotes().begin(),
                   framework::EngineSwitchNotes().end());
    EXPECT_EQ(LogLines(), started);
    ASSERT_NE(m_app.m_pDispatch, nullptr);
    EXPECT_EQ(GetExternalDispatch(), m_app.m_pDispatch);
    HWND game = m_app.m_pMainWnd->m_hWnd;
    EXPECT_EQ(game->className, "VexlinGameWndClass_XC" + std::to_string(getpid()));
    EXPECT_EQ(CVexlinApp::GameWindowClassName(), game->className);
    EXPECT_EQ(m_app.m_pMainWnd->GetWindowText(), "Tidewake");
    EXPECT_NE(m_app.m_pMainWnd->GetExStyle() & WS_EX_APPWINDOW, 0u);
    EXPECT_FALSE(m_app.m_pMainWnd->IsWindowVisible());
    EXPECT_TRUE(Game().m_dlgUpdate.IsWindowVisible());
    EXPECT_EQ(Delivered(), Names{NT_CHECK_UPDATE});
}

// No newer version: the login shows, and its game address enters the game.
TEST_F(AppStartTest, GoesFromTheUpdateCheckThroughTheLoginIntoTheGame) {
    ASSERT_TRUE(m_app.InitApplication());
    ASSERT_TRUE(m_app.InitInstance());
    ASSERT_TRUE(RunEventLoopUntil([&] { return Delivered().size() == 3; }));
    EXPECT_EQ(Delivered(), (Names{NT_CHECK_UPDATE, NT_START_UP, NT_ENTER_GAME}));
    EXPECT_FALSE(Game().m_dlgUpdate.IsWindowVisible());
    EXPECT_FALSE(Game().m_dlgStartup.IsWindowVisible());
    EXPECT_FALSE(Game().m_dlgStartup.m_dlgLayer.IsWindowVisible());
    EXPECT_TRUE(Game().IsWindowVisible());
    EXPECT_STREQ(Game().m_szGKey, "qv");
    EXPECT_STREQ(Game().m_szSKey, "7");
    EXPECT_TRUE(Game().m_strAutoEntryURL.empty());
}

}  // namespace
