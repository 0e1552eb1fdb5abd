#include <QCoreApplication>
#include <QSignalSpy>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "BrowserTest.h"
#include "support/LoggingTest.h"
#include "support/RendererCrash.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "util/Log.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kFirstEnd = "页面进程异常退出：game，原因：killed";
const std::string kEndAgain = "页面进程再次异常退出：game，显示本地页面。";

// A browser named "game" whose address is /start of a server of the test's
// own, which counts the requests for it, in a folder with a fresh log.
class PageCrashTest : public BrowserTest {
protected:
    void SetUp() override {
        InitLog();
        BrowserTest::SetUp();
        m_browser.SetPageName("game");
        // One request per connection: the engine keeps none open for the
        // server to wait out when it stops.
        m_server.server().set_keep_alive_max_count(1);
        m_server.server().Get(
            "/start", [this](const httplib::Request&, httplib::Response& response) {
                ++m_starts;
                response.set_content("<!DOCTYPE html><title>start</title>", "text/html");
            });
        m_server.server().Get(
            "/elsewhere", [](const httplib::Request&, httplib::Response& response) {
                response.set_content("<!DOCTYPE html><title>elsewhere</title>", "text/html");
            });
    }

    std::string Start() const { return m_server.Url("/start"); }
    QWebEnginePage* Page() { return ViewOf(m_browser)->page(); }
    std::string ShownUrl() { return Page()->url().toString().toStdString(); }
    Lines LogLines() const { return ReadLogLines(m_dir.path() / "Vexlin.log"); }
    // Runs `script`, which navigates, and waits until the page has loaded.
    bool RunAndWaitForLoad(const QString& script) {
        QSignalSpy finished(Page(), &QWebEnginePage::loadFinished);
        Run(script);
        return WaitFor([&] { return AnyLoadSucceeded(finished); });
    }
    bool ShowsTheLocalPage() {
        return Run("document.title") == QVariant("页面已停止运行") &&
               Run("document.querySelector('p').innerText") ==
                   QVariant("游戏页面意外停止，请重新加载。") &&
               Run("document.querySelector('button').innerText") == QVariant("重新加载");
    }

    TempDir m_dir;
    ScopedCurrentDir m_cwd{m_dir.path()};
    FrozenRecoveryClock m_clock;
    std::atomic<int> m_starts = 0;
    LoopbackServer m_server;
    const ScopedEnv m_listed{"VEXLIN_RESOURCE_HOST", m_server.Url("").c_str()};
};

// The page comes back to the address the client asked for, not to where it
// went by itself, and a navigation its owner cancelled is not tried again.
TEST_F(PageCrashTest, AKilledRendererLoadsTheLastAddressAgain) {
    ASSERT_TRUE(Load(m_browser, Start()));
    ASSERT_TRUE(RunAndWaitForLoad("location.href = '/elsewhere'"));
    Run("location.href = '/GameLogin.php?gkey=qv&skey=7'");
    ASSERT_TRUE(WaitFor([&] { return !m_host.cancelled.empty(); }));

    ASSERT_TRUE(KillRendererAndWaitForLoad(Page()));
    EXPECT_EQ(m_starts, 2);
    EXPECT_EQ(ShownUrl(), Start());
    EXPECT_EQ(Run("document.title"), QVariant("start"));
    EXPECT_EQ(m_host.cancelled.size(), 1u);
    EXPECT_EQ(LogLines(), Lines{kFirstEnd});
}

// Ways back from the local page to the address: the client's refresh and the
// page's own button.
struct WayBack {
    const char* name;
    std::function<void(CWebBrowser2&)> take;
};

class LocalPageTest : public PageCrashTest, public ::testing::WithParamInterface<WayBack> {};

// Dying again right after it came back, the page shows the local page, which
// its owner never sees as a navigation, until the player asks for the
// address again.
TEST_P(LocalPageTest, ASecondEndWithinAMinuteShowsTheLocalPageUntilReloaded) {
    ASSERT_TRUE(Load(m_browser, Start()));
    ASSERT_TRUE(KillRendererAndWaitForLoad(Page()));
    ASSERT_EQ(m_starts, 2);
    m_clock.Advance(std::chrono::seconds(59));
    ASSERT_TRUE(KillRendererAndWaitForLoad(Page()));
    EXPECT_TRUE(ShowsTheLocalPage());
    EXPECT_EQ(m_starts, 2);
    EXPECT_EQ(LogLines(), (Lines{kFirstEnd, kEndAgain}));
    EXPECT_EQ(m_host.navigations, (std::vector<std::string>{Start(), Start()}));

    QSignalSpy finished(Page(), &QWebEnginePage::loadFinished);
    GetParam().take(m_browser);
    ASSERT_TRUE(WaitFor([&] { return AnyLoadSucceeded(finished); }));
    EXPECT_EQ(m_starts, 3);
    EXPECT_EQ(ShownUrl(), Start());
    EXPECT_EQ(Run("document.title"), QVariant("start"));
    EXPECT_EQ(LogLines(), (Lines{kFirstEnd, kEndAgain}));
}

INSTANTIATE_TEST_SUITE_P(
    PageCrash, LocalPageTest,
    ::testing::Values(WayBack{"Refresh", [](CWebBrowser2& browser) { browser.Refresh(); }},
                      WayBack{"Button",
                              [](CWebBrowser2& browser) {
                                  ViewOf(browser)->page()->runJavaScript(
                                      "document.querySelector('button').click()");
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

// When even the local page's renderer ends, renderers may not start at all:
// no renderer is started at once, one line says when the address is tried
// again, and a refresh still tries it at once.
TEST_F(PageCrashTest, TheLocalPageEndingTooTriesTheAddressLaterOrOnRefresh) {
    ASSERT_TRUE(Load(m_browser, Start()));
    ASSERT_TRUE(KillRendererAndWaitForLoad(Page()));
    ASSERT_TRUE(KillRendererAndWaitForLoad(Page()));
    ASSERT_TRUE(ShowsTheLocalPage());
    const qint64 localRenderer = Page()->renderProcessPid();
    QSignalSpy started(Page(), &QWebEnginePage::loadStarted);
    ASSERT_TRUE(KillRenderer(Page()));
    const Lines logged{kFirstEnd, kEndAgain,
                       "页面进程再次异常退出：game，原因：killed（信号 9），30 秒后重试。"};
    ASSERT_TRUE(WaitFor([&] { return LogLines() == logged; }));
    EXPECT_FALSE(RunEventLoopUntil([&] { return !started.isEmpty(); }, 2000));
    EXPECT_TRUE(WaitFor([&] { return !ProcessRuns(localRenderer); }));
    EXPECT_EQ(m_starts, 2);

    QSignalSpy finished(Page(), &QWebEnginePage::loadFinished);
    m_browser.Refresh();
    ASSERT_TRUE(WaitFor([&] { return AnyLoadSucceeded(finished); }));
    EXPECT_EQ(m_starts, 3);
    EXPECT_EQ(Run("document.title"), QVariant("start"));
    EXPECT_EQ(LogLines(), logged);
}

// A page that ends again before it came back may have no renderer that
// starts at all: no local page, a retry later, unless it comes back first.
TEST_F(PageCrashTest, EndingAgainBeforeComingBackTriesTheAddressLater) {
    ASSERT_TRUE(Load(m_browser, Start()));
    QSignalSpy started(Page(), &QWebEnginePage::loadStarted);
    QSignalSpy finished(Page(), &QWebEnginePage::loadFinished);
    Q_EMIT Page()->renderProcessTerminated(QWebEnginePage::CrashedTerminationStatus, 1);
    ASSERT_TRUE(WaitFor([&] { return !started.isEmpty(); }));
    // The engine gives the process's wait status: here, exit status 1.
    Q_EMIT Page()->renderProcessTerminated(QWebEnginePage::AbnormalTerminationStatus, 1 << 8);
    EXPECT_EQ(LogLines(),
              (Lines{"页面进程异常退出：game，原因：crashed",
                     "页面进程再次异常退出：game，原因：abnormal（退出码 1），30 秒后重试。"}));
    ASSERT_TRUE(WaitFor([&] { return AnyLoadSucceeded(finished); }));
    EXPECT_EQ(ShownUrl(), Start());
    EXPECT_EQ(m_starts, 2);
}

// A minute after the last end, an end is a first one again.
TEST_F(PageCrashTest, AMinuteAfterTheLastEndThePageComesBackAgain) {
    ASSERT_TRUE(Load(m_browser, Start()));
    ASSERT_TRUE(KillRendererAndWaitForLoad(Page()));
    m_clock.Advance(std::chrono::seconds(60));
    ASSERT_TRUE(KillRendererAndWaitForLoad(Page()));
    EXPECT_EQ(m_starts, 3);
    EXPECT_EQ(ShownUrl(), Start());
    EXPECT_EQ(LogLines(), (Lines{kFirstEnd, kFirstEnd}));
    // The minute counts from that end, not from the first.
    m_clock.Advance(std::chrono::seconds(30));
    ASSERT_TRUE(KillRendererAndWaitForLoad(Page()));
    EXPECT_TRUE(ShowsTheLocalPage());
    EXPECT_EQ(LogLines(), (Lines{kFirstEnd, kFirstEnd, kEndAgain}));
}

// The engine's other reasons for an abnormal end, as the log names them.
struct Reason {
    QWebEnginePage::RenderProcessTerminationStatus status;
    const char* text;
};

class RenderEndReasonTest : public PageCrashTest, public ::testing::WithParamInterface<Reason> {};

TEST_P(RenderEndReasonTest, IsLoggedAndThePageLoadsAgain) {
    ASSERT_TRUE(Load(m_browser, Start()));
    Q_EMIT Page()->renderProcessTerminated(GetParam().status, 1);
    ASSERT_TRUE(WaitFor([&] { return m_starts == 2; }));
    EXPECT_EQ(LogLines(), Lines{"页面进程异常退出：game，原因：" + std::string(GetParam().text)});
}

INSTANTIATE_TEST_SUITE_P(
    PageCrash, RenderEndReasonTest,
    ::testing::Values(Reason{QWebEnginePage::CrashedTerminationStatus, "crashed"},
                      Reason{QWebEnginePage::AbnormalTerminationStatus, "abnormal"}),
    [](const auto& info) { return std::string(info.param.text); });

// A renderer that ends normally, or ends with its page, is no crash: it is
// neither logged nor counted against the next end.
TEST_F(PageCrashTest, ANormalEndIsNoCrash) {
    ASSERT_TRUE(Load(m_browser, Start()));
    Q_EMIT Page()->renderProcessTerminated(QWebEnginePage::NormalTerminationStatus, 0);
    ASSERT_TRUE(KillRendererAndWaitForLoad(Page()));
    EXPECT_EQ(m_starts, 2);
    EXPECT_EQ(LogLines(), Lines{kFirstEnd});

    const qint64 renderer = Page()->renderProcessPid();
    ASSERT_GT(renderer, 0);
    m_host.DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(WaitFor([&] { return !ProcessRuns(renderer); }));
    EXPECT_EQ(LogLines(), Lines{kFirstEnd});
}

}  // namespace
