#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <optional>
#include <string>

#include "framework/WinApp.h"
#include "framework/WindowHandle.h"
#include "support/BrowserHosting.h"
#include "support/EventLoopWait.h"
#include "support/GameManager.h"
#include "support/LoggingTest.h"
#include "support/RecordingServices.h"
#include "ui/WndGame.h"

namespace {

const std::string kClass = "VexlinGameWndClass_XC" + std::to_string(QCoreApplication::applicationPid());

// The game window on a real X server, found by the manager by its class.
class GameManagerTest : public LoggingTest {
protected:
    static void SetUpTestSuite() { EnableBrowserHosting(); }

    void SetUp() override {
        LoggingTest::SetUp();
        m_process.executable = (std::filesystem::current_path() / "vexlin").string();
        WNDCLASS windowClass;
        windowClass.lpszClassName = kClass;
        AfxRegisterClass(&windowClass);
        m_game = new CWndGame();
        m_app.m_pMainWnd = m_game;
        ASSERT_TRUE(m_game->CreateEx(WS_EX_APPWINDOW, kClass, "Tidewake", WS_OVERLAPPEDWINDOW,
                                     CRect(0, 100, 0, 200), nullptr, 0));
        m_handle = m_game->m_hWnd;
        // Not the main window any more once created: its end would end the
        // toolkit's event loops for the tests that follow in this process.
        m_app.m_pMainWnd = nullptr;
    }
    void TearDown() override {
        m_app.m_pMainWnd = nullptr;
        if (GameAlive()) m_game->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool GameAlive() const { return CWnd::FromHandle(m_handle) != nullptr; }
    // The manager announces its window, as it does after starting the client.
    void Announce() {
        ASSERT_TRUE(m_manager.Send(kClass, CWndGame::WM_MANAGER_WINDOW, m_manager.Window()));
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_game->m_hManagerWnd != nullptr; }));
    }

    RecordingProcess m_process;
    RecordingHotKeys m_hotKeys;
    RecordingMessageBox m_boxes;
    GameManager m_manager;
    CWinApp m_app;
    CWndGame* m_game = nullptr;
    HWND m_handle = nullptr;
};

TEST_F(GameManagerTest, TheExitGoesToTheManagerInsteadOfTheQuestion) {
    Announce();
    m_game->SendMessage(WM_COMMAND, CWndGame::ID_EXIT);
    std::optional<std::uint32_t> received;
    ASSERT_TRUE(RunEventLoopUntil([&] {
        if (!received) received = m_manager.Received();
        return received.has_value();
    }));
    EXPECT_EQ(*received, CWndGame::WM_MANAGER_EXIT);
    EXPECT_TRUE(m_boxes.calls.empty());
    EXPECT_TRUE(GameAlive());
}

TEST_F(GameManagerTest, TheManagersCloseEndsTheGameWithoutAsking) {
    ASSERT_TRUE(m_manager.Send(kClass, CWndGame::WM_MANAGER_CLOSE, 0));
    EXPECT_TRUE(RunEventLoopUntil([&] { return !GameAlive(); }));
    EXPECT_TRUE(m_boxes.calls.empty());
}

TEST_F(GameManagerTest, AManagerThatVanishedLeavesTheQuestion) {
    Announce();
    m_manager.Vanish();
    m_boxes.answer = IDNO;
    m_game->SendMessage(WM_COMMAND, CWndGame::ID_EXIT);
    ASSERT_EQ(m_boxes.calls.size(), 1u);
    EXPECT_EQ(m_boxes.calls[0].text, "您确定要退出游戏吗？");
    EXPECT_TRUE(GameAlive());
}

}  // namespace
