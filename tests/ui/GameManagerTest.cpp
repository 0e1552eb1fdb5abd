#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <optional>
#include <string>

#include "GameWindowTestBase.h"
#include "notify/NotificationCenter.h"
#include "support/EventLoopWait.h"
#include "support/FrameworkInternals.h"
#include "support/GameManager.h"

namespace {

// The game window on a real X server, found by the manager by its class.
class GameManagerTest : public GameWindowTestBase {
protected:
    // The manager announces its window, as it does after starting the client.
    void Announce() {
        ASSERT_TRUE(m_manager.Send(kClass, CWndGame::WM_MANAGER_WINDOW, m_manager.Window()));
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_game->m_hManagerWnd != nullptr; }));
    }

    // The number of the first message the manager's window receives.
    std::optional<std::uint32_t> Received() {
        std::optional<std::uint32_t> received;
        RunEventLoopUntil([&] {
            if (!received) received = m_manager.Received();
            return received.has_value();
        });
        return received;
    }

    GameManager m_manager;
};

TEST_F(GameManagerTest, TheExitGoesToTheManagerInsteadOfTheQuestion) {
    Announce();
    m_game->SendMessage(WM_COMMAND, CWndGame::ID_EXIT);
    EXPECT_EQ(Received(), std::optional<std::uint32_t>(CWndGame::WM_MANAGER_EXIT));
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

// Any program on the X server can send any window any number with any
// parameters: only the manager's two messages to the game window get in.
TEST_F(GameManagerTest, MessagesTheClientDoesNotTakeAreDroppedUnread) {
    PostNotification(NT_START_UP);
    ASSERT_TRUE(m_game->m_dlgStartup.IsWindowVisible());
    CRect gameRect;
    m_game->GetWindowRect(&gameRect);
    const struct {
        const char* name;
        std::uint32_t message;
        std::uint32_t lParam;
    } hostile[] = {
        {"WM_GETMINMAXINFO writing through 0x10", WM_GETMINMAXINFO, 0x10},
        {"WM_SETTEXT reading 0x20", WM_SETTEXT, 0x20},
        {"WM_CREATE once more", WM_CREATE, 0},
        {"WM_CLOSE, which ends the start-up", WM_CLOSE, 0},
        {"WM_COMMAND exit", WM_COMMAND, 0},
    };
    for (HWND target : {m_game->m_hWnd, m_game->m_dlgStartup.m_hWnd}) {
        for (const auto& h : hostile) {
            SCOPED_TRACE(h.name);
            m_manager.SendTo(static_cast<xcb_window_t>(target->widget->winId()), h.message,
                             0x1234, h.lParam);
        }
    }
    // The X server and the toolkit keep the order: once the manager's window
    // has arrived, every message above has come and gone.
    Announce();
    EXPECT_TRUE(GameAlive());
    EXPECT_EQ(m_game->GetWindowText(), "Tidewake");
    CRect after;
    m_game->GetWindowRect(&after);
    EXPECT_EQ(after, gameRect);
    EXPECT_TRUE(m_game->m_dlgStartup.IsWindowVisible());
    EXPECT_TRUE(m_process.exitCodes.empty());
    EXPECT_TRUE(m_boxes.calls.empty());
}

// Every announcement names the manager's window anew in the one handle the
// game window keeps: a flood of them makes nothing new, and the exit goes to
// the window announced last.
TEST_F(GameManagerTest, EachAnnouncementReplacesTheRememberedManagerWindow) {
    Announce();
    HWND remembered = m_game->m_hManagerWnd;
    for (std::uint32_t window = 0x7000000; window < 0x7000000 + 1000; ++window) {
        m_manager.SendTo(static_cast<xcb_window_t>(m_game->m_hWnd->widget->winId()),
                         CWndGame::WM_MANAGER_WINDOW, window, 0);
    }
    ASSERT_TRUE(m_manager.Send(kClass, CWndGame::WM_MANAGER_WINDOW, m_manager.Window()));
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_game->m_hManagerWnd->foreignWindow == m_manager.Window(); }));
    EXPECT_EQ(m_game->m_hManagerWnd, remembered);
    m_game->SendMessage(WM_COMMAND, CWndGame::ID_EXIT);
    EXPECT_EQ(Received(), std::optional<std::uint32_t>(CWndGame::WM_MANAGER_EXIT));
}

}  // namespace
