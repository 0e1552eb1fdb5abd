#include <gtest/gtest.h>
#include <signal.h>

#include <QSignalSpy>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GameServer.h"
#include "GameWindowTestBase.h"
#include "notify/NotificationCenter.h"
#include "support/EventLoopWait.h"
#include "support/FrameworkInternals.h"
#include "support/RendererCrash.h"
#include "support/ScopedEnv.h"
#include "ui/WndGame.h"

namespace {

using Lines = std::vector<std::string>;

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

    // Enters the game and waits until the game and its chat run their
    // documents, each in the renderer it keeps; false if they never do.
    bool EnterAndLoadBoth() {
        const std::string chatUrl = m_server.Url("/chat");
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

// The game's pages, by the name the log gives them, each with the other.
struct GamePage {
    const char* name;
    CWebBrowser2& (*browser)(CWndGame&);
    int (GameServer::*loads)() const;
    CWebBrowser2& (*other)(CWndGame&);
    int (GameServer::*otherLoads)() const;
};

CWebBrowser2& GameBrowser(CWndGame& game) { return game.m_browser; }
CWebBrowser2& ChatBrowser(CWndGame& game) { return game.m_dlgChat.m_browser; }

class GamePageCrashTest : public WindowPageCrashTest,
                          public ::testing::WithParamInterface<GamePage> {};

// Each page has a renderer of its own: the other page keeps its renderer and
// is not loaded again.
TEST_P(GamePageCrashTest, AKilledRendererBringsThePageBackAlone) {
    CWebBrowser2& browser = GetParam().browser(*m_game);
    const auto loads = [&] { return (m_server.*GetParam().loads)(); };
    ASSERT_TRUE(EnterAndLoadBoth());
    QWebEnginePage* other = PageOf(GetParam().other(*m_game));
    const qint64 otherRenderer = other->renderProcessPid();
    ASSERT_NE(PageOf(browser)->renderProcessPid(), otherRenderer);
    QSignalSpy otherStarted(other, &QWebEnginePage::loadStarted);

    ASSERT_TRUE(KillRendererAndWaitForLoad(PageOf(browser)));
    EXPECT_TRUE(RunEventLoopUntil([&] { return loads() == 2; }));
    EXPECT_TRUE(Logged("页面进程异常退出：" + std::string(GetParam().name) + "，原因：killed"));
    EXPECT_EQ(other->renderProcessPid(), otherRenderer);
    EXPECT_TRUE(ProcessRuns(otherRenderer));
    EXPECT_TRUE(otherStarted.isEmpty());
    EXPECT_EQ((m_server.*GetParam().otherLoads)(), 1);
    EXPECT_EQ(LogLines().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    PageCrash, GamePageCrashTest,
    ::testing::Values(GamePage{"game", GameBrowser, &GameServer::GameLoads, ChatBrowser,
                               &GameServer::ChatLoads},
                      GamePage{"chat", ChatBrowser, &GameServer::ChatLoads, GameBrowser,
                               &GameServer::GameLoads}),
    [](const auto& info) { return std::string(info.param.name); });

// A chat on the game's site whose renderer crashes each time its page has
// loaded shows its local page alone: the game keeps its renderer and is never
// loaded again.
TEST_F(WindowPageCrashTest, AChatCrashingAtEveryLoadLeavesTheGameAlone) {
    ASSERT_TRUE(EnterAndLoadBoth());
    QWebEnginePage* game = PageOf(m_game->m_browser);
    QWebEnginePage* chat = PageOf(m_game->m_dlgChat.m_browser);
    const qint64 gameRenderer = game->renderProcessPid();
    const QUrl chatUrl = chat->url();
    QObject::connect(chat, &QWebEnginePage::loadFinished, chat, [chat, chatUrl](bool ok) {
        if (ok && chat->url() == chatUrl) {
            kill(static_cast<pid_t>(chat->renderProcessPid()), SIGSEGV);
        }
    });
    QSignalSpy gameStarted(game, &QWebEnginePage::loadStarted);

    m_game->m_dlgChat.m_browser.Refresh();
    const Lines logged{"页面进程异常退出：chat，原因：crashed",
                       "页面进程再次异常退出：chat，显示本地页面。"};
    ASSERT_TRUE(RunEventLoopUntil([&] { return LogLines() == logged; }));
    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return Title(m_game->m_dlgChat.m_browser) == QVariant("页面已停止运行"); }));
    std::cout << "the game's renderer: " << gameRenderer << " before the chat's crashes, "
              << game->renderProcessPid() << " after\n";
    EXPECT_EQ(m_server.ChatLoads(), 3);
    EXPECT_EQ(game->renderProcessPid(), gameRenderer);
    EXPECT_TRUE(ProcessRuns(gameRenderer));
    EXPECT_TRUE(gameStarted.isEmpty());
    EXPECT_EQ(m_server.GameLoads(), 1);
}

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
