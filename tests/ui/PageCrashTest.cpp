#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "GameServer.h"
#include "GameWindowTestBase.h"
#include "notify/NotificationCenter.h"
#include "support/EventLoopWait.h"
#include "support/FrameworkInternals.h"
#include "support/RendererCrash.h"
#include "support/ScopedEnv.h"
#include "ui/WndGame.h"

namespace {

// The game window in the game, with the time of renderer ends standing still.
class WindowPageCrashTest : public GamePagesTest {
protected:
    bool Logged(const std::string& line) const {
        const auto lines = LogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static QWebEnginePage* PageOf(CWebBrowser2& browser) { return ViewOf(browser)->page(); }
    // What `script` gives in the page's document.
    static QVariant Evaluate(QWebEnginePage* page, const char* script) {
        auto answer = std::make_shared<std::optional<QVariant>>();
        page->runJavaScript(script, [answer](const QVariant& value) { *answer = value; });
        RunEventLoopUntil([&] { return answer->has_value(); });
        return answer->value_or(QVariant());
    }
    static QVariant Title(CWebBrowser2& browser) {
        return Evaluate(PageOf(browser), "document.title");
    }

    // Enters the game and waits until the game and its chat at `chatUrl` run
    // their documents, each in the renderer it keeps; false if they never do.
    bool EnterAndLoadBoth(const std::string& chatUrl) {
        Enter();
        const auto runs = [](CWebBrowser2& browser, const std::string& url) {
            return Evaluate(PageOf(browser), "location.href") ==
                   QVariant(QString::fromStdString(url));
        };
        return RunEventLoopUntil([&] {
            return runs(m_game->m_browser, GameUrl()) && runs(m_game->m_dlgChat.m_browser, chatUrl);
        });
    }

    FrozenRecoveryClock m_clock;
};

// The game's pages, by the name the log gives them.
struct GamePage {
    const char* name;
    CWebBrowser2& (*browser)(CWndGame&);
    int (GameServer::*loads)() const;
};

class GamePageCrashTest : public WindowPageCrashTest,
                          public ::testing::WithParamInterface<GamePage> {};

TEST_P(GamePageCrashTest, AKilledRendererBringsThePageBackToItsAddress) {
    CWebBrowser2& browser = GetParam().browser(*m_game);
    const auto loads = [&] { return (m_server.*GetParam().loads)(); };
    Enter();
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return loads() == 1 && PageOf(browser)->renderProcessPid() > 0; }));
    ASSERT_TRUE(KillRendererAndWaitForLoad(PageOf(browser)));
    EXPECT_TRUE(RunEventLoopUntil([&] { return loads() == 2; }));
    EXPECT_TRUE(Logged("页面进程异常退出：" + std::string(GetParam().name) + "，原因：killed"));
}

INSTANTIATE_TEST_SUITE_P(
    PageCrash, GamePageCrashTest,
    ::testing::Values(
        GamePage{"game", [](CWndGame& game) -> CWebBrowser2& { return game.m_browser; },
                 &GameServer::GameLoads},
        GamePage{"chat", [](CWndGame& game) -> CWebBrowser2& { return game.m_dlgChat.m_browser; },
                 &GameServer::ChatLoads}),
    [](const auto& info) { return std::string(info.param.name); });

// The chat's address: on the game's site, or on another (to the engine
// localhost is not 127.0.0.1).
struct ChatSite {
    const char* name;
    const char* host;
};

class SharedRendererTest : public WindowPageCrashTest,
                           public ::testing::WithParamInterface<ChatSite> {};

// The game and its chat share a renderer, whatever the chat's site (the
// engine isolates no site): its end ends both pages, and both come back.
TEST_P(SharedRendererTest, TheGameAndItsChatShareARendererAndBothComeBack) {
    std::string chatUrl = m_server.Url("/chat");
    chatUrl.replace(chatUrl.find("127.0.0.1"), 9, GetParam().host);
    m_server.SetChatReply(R"({"errno":"0","errmsg":"","data":{"gsurl":")" + chatUrl + R"("}})");
    ASSERT_TRUE(EnterAndLoadBoth(chatUrl));
    QWebEnginePage* game = PageOf(m_game->m_browser);
    QWebEnginePage* chat = PageOf(m_game->m_dlgChat.m_browser);
    EXPECT_EQ(chat->renderProcessPid(), game->renderProcessPid());
    ASSERT_TRUE(KillRenderer(game));
    EXPECT_TRUE(
        RunEventLoopUntil([&] { return m_server.GameLoads() == 2 && m_server.ChatLoads() == 2; }));
    EXPECT_TRUE(Logged("页面进程异常退出：game，原因：killed"));
    EXPECT_TRUE(Logged("页面进程异常退出：chat，原因：killed"));
}

INSTANTIATE_TEST_SUITE_P(PageCrash, SharedRendererTest,
                         ::testing::Values(ChatSite{"SameSite", "127.0.0.1"},
                                           ChatSite{"AnotherSite", "localhost"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A game that dies again right after it came back shows the local page; the
// refresh button and F5 bring the game back from it.
TEST_F(WindowPageCrashTest, TheGameDyingAgainShowsTheLocalPageUntilRefreshed) {
    Enter();
    QWebEnginePage* game = PageOf(m_game->m_browser);
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return m_server.GameLoads() == 1 && game->renderProcessPid() > 0; }));
    ASSERT_TRUE(KillRendererAndWaitForLoad(game));
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_server.GameLoads() == 2; }));

    const std::function<void()> waysBack[] = {
        [&] { m_game->SendMessage(WM_COMMAND, CWndGame::ID_REFRESH); },
        [&] {
            m_game->m_browser.SetFocus();
            framework::DispatchInputMessage(m_game->m_browser.m_hWnd, WM_KEYDOWN, VK_F5, 1);
        }};
    int loads = 2;
    for (const auto& wayBack : waysBack) {
        ASSERT_TRUE(KillRendererAndWaitForLoad(game));
        EXPECT_EQ(Title(m_game->m_browser), QVariant("页面已停止运行"));
        EXPECT_TRUE(Logged("页面进程再次异常退出：game，显示本地页面。"));
        EXPECT_EQ(m_server.GameLoads(), loads);
        QSignalSpy finished(game, &QWebEnginePage::loadFinished);
        wayBack();
        ASSERT_TRUE(RunEventLoopUntil(
            [&] { return AnyLoadSucceeded(finished) && m_server.GameLoads() == loads + 1; }));
        ++loads;
    }
}

}  // namespace
