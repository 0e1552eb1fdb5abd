// Renderers that cannot start, for real: every renderer of this suite starts
// through a prefix that ends it at once (exit status 1) while a gate file is
// there, as renderers do when the engine's helper is out of step with the
// client. The whole process is refused chroot, as a system that refuses the
// engine's sandbox refuses it; the engine itself runs without its sandbox
// here (as root), and a test that would have it on says so for the time it
// asks.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QSignalSpy>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BrowserTest.h"
#include "FailurePanelTest.h"
#include "support/BrowserInternals.h"
#include "support/LoggingTest.h"
#include "support/RendererCrash.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "util/Log.h"

namespace {

using Lines = std::vector<std::string>;

void RefuseChroot() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_chroot, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{sizeof filter / sizeof filter[0], filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::abort();
    }
}

// The gate, set up before main gives the engine its flags.
class RendererGate {
public:
    RendererGate() {
        const std::filesystem::path prefix = m_dir.path() / "renderer-prefix";
        std::ofstream(prefix) << "#!/bin/sh\n[ ! -e '" << Closed().string()
                              << "' ] || exit 1\nexec \"$@\"\n";
        std::filesystem::permissions(prefix, std::filesystem::perms::owner_all);
        const std::string flags = "--disable-gpu --renderer-cmd-prefix=" + prefix.string();
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
        RefuseChroot();
    }

    std::filesystem::path Closed() const { return m_dir.path() / "closed"; }
    void Close() const { std::ofstream(Closed()).flush(); }
    void Open() const { std::filesystem::remove(Closed()); }

private:
    TempDir m_dir;
};

const RendererGate g_gate;

// A browser named "game", in a folder with a fresh log, its renderers unable
// to start, from before the page is made, until the test opens the gate.
class RendererStartTest : public BrowserTest {
protected:
    void SetUp() override {
        g_gate.Close();
        InitLog();
        BrowserTest::SetUp();
        m_browser.SetPageName("game");
    }

    QWebEnginePage* Page() { return ViewOf(m_browser)->page(); }
    CPageFailurePanel& Panel() { return BrowserPageOf(m_browser.m_hWnd)->FailurePanel(); }
    Lines LogLines() const { return ReadLogLines(m_dir.path() / "Vexlin.log"); }
    void ClickTryNow() { ::ClickTryNow(Panel()); }

    TempDir m_dir;
    ScopedCurrentDir m_cwd{m_dir.path()};
    FrozenRecoveryClock m_clock;
};

// What the engine says of a renderer that ends at once: its exit status, or,
// when it tells the end before it has the status, a crash.
const std::string kEnded = "(abnormal|crashed)";

// Why the renderers cannot start, as the log and the panel say it.
struct Cause {
    const char* name;
    const char* engineSandbox;  // QTWEBENGINE_DISABLE_SANDBOX while the page fails
    std::string logged;         // a regular expression
    const char* told;
};

class RendererCauseTest : public RendererStartTest, public ::testing::WithParamInterface<Cause> {};

// The panel covers the browser, says why and when the next try comes, and
// its button tries at once: again a failure while renderers cannot start,
// the page itself once they can.
TEST_P(RendererCauseTest, ThePanelSaysWhyAndItsButtonBringsThePageBack) {
    const ScopedEnv sandbox("QTWEBENGINE_DISABLE_SANDBOX", GetParam().engineSandbox);
    m_browser.Navigate2(PageUrl("/blank"));
    const auto logged = [&](int seconds) {
        return "页面进程再次异常退出：game，原因：" + GetParam().logged + "，" +
               std::to_string(seconds) + " 秒后重试。";
    };
    const Lines first{"页面进程异常退出：game，原因：" + kEnded, logged(30)};
    ASSERT_TRUE(WaitFor([&] { return Match(LogLines(), first); }));
    EXPECT_TRUE(Panel().IsWindowVisible());
    CRect covered;
    Panel().GetWindowRect(&covered);
    CRect browser;
    m_browser.GetWindowRect(&browser);
    EXPECT_EQ(covered, browser);
    EXPECT_EQ(Panel().Text(),
              (Lines{"页面暂时无法显示", GetParam().told, "30 秒后自动重试", "立即重试"}));

    ClickTryNow();
    Lines second = first;
    second.push_back(logged(120));
    ASSERT_TRUE(WaitFor([&] { return Match(LogLines(), second); }));
    EXPECT_EQ(Panel().Text()[2], "2 分 00 秒后自动重试");

    g_gate.Open();
    QSignalSpy finished(Page(), &QWebEnginePage::loadFinished);
    ClickTryNow();
    ASSERT_TRUE(WaitFor([&] { return AnyLoadSucceeded(finished); }));
    EXPECT_FALSE(Panel().IsWindowVisible());
    EXPECT_EQ(Page()->url().toString().toStdString(), PageUrl("/blank"));
    EXPECT_TRUE(Match(LogLines(), second));
}

INSTANTIATE_TEST_SUITE_P(
    RendererStart, RendererCauseTest,
    ::testing::Values(Cause{"TheRenderer", "1", "(abnormal（退出码 1）|crashed)",
                            "浏览组件没能启动，系统更新后请重新启动客户端。"},
                      Cause{"TheSandbox", nullptr,
                            "浏览组件的沙盒无法启动：不能用 chroot 封闭文件系统，错误码 1",
                            "系统不允许浏览组件的安全沙盒启动，请联系电脑管理员。"}),
    [](const auto& info) { return std::string(info.param.name); });

// The panel keeps to the browser's size.
TEST_F(RendererStartTest, ThePanelFollowsTheBrowsersSize) {
    m_browser.Navigate2(PageUrl("/blank"));
    ASSERT_TRUE(WaitFor([&] { return Panel().IsWindowVisible(); }));
    m_browser.MoveWindow(10, 20, 300, 240);
    CRect covered;
    ASSERT_TRUE(WaitFor([&] {
        Panel().GetClientRect(&covered);
        return covered == CRect(0, 0, 300, 240);
    }));
    EXPECT_EQ(Panel().TryNowRect(), CRect(90, 156, 210, 188));
}

}  // namespace
