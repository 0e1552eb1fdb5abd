#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <optional>
#include <string>

#include "GameWindowTestBase.h"
#include "framework/WindowHandle.h"
#include "support/EventLoopWait.h"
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

    GameManager m_manager;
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
