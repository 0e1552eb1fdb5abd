#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/windows/WinApp.h"
#include "support/EventLoopWait.h"
#include "support/LoggingTest.h"
#include "support/PortalDesktop.h"
#include "support/RecordingServices.h"
#include "ui/BossKey.h"
#include "ui/DlgBoss.h"

// The boss-key dialog on a Wayland session whose desktop binds the key
// through its portal (the suite's private session bus, with Debian's portal
// frontend and the stand-in desktop): the real hot key service, which asks
// the portal; the stand-in answers as each case tells it.

namespace {

namespace fs = std::filesystem;

// The portal, for the whole suite: the hot key service asks whether it is
// there once, when it starts.
PortalDesktop* g_desktop = nullptr;

// The game window's place: it writes down the dialog's line each time it is
// told that the binding changed (where the game window repaints the dialog),
// and counts the boss key's presses.
class MainStandIn : public CWnd {
public:
    static constexpr UINT kMarker = WM_USER + 1;
    std::vector<std::string> lines;
    int presses = 0;
    int markers = 0;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_HOTKEYBINDING) lines.push_back(BossKeyBindingLine());
        if (message == WM_HOTKEY) ++presses;
        if (message == kMarker) ++markers;
        return CWnd::WindowProc(message, wParam, lParam);
    }

    // Delivers every message posted before this call: the binding's news
    // travels posted, after the state it reads has already changed.
    bool Drain() {
        const int expected = markers + 1;
        return PostMessage(kMarker) != FALSE &&
               RunEventLoopUntil([&] { return markers == expected; }, 5000);
    }
};

class BossKeyPortalTest : public LoggingTest {
protected:
    static void SetUpTestSuite() {
        static const QTemporaryDir folder;
        g_desktop = new PortalDesktop(folder.filePath("portal.jsonl"));
    }
    static void TearDownTestSuite() {
        delete g_desktop;
        g_desktop = nullptr;
    }

    void SetUp() override {
        LoggingTest::SetUp();
        ASSERT_TRUE(g_desktop->Ready());
        m_process.executable = (fs::current_path() / "vexlin").string();
        ASSERT_TRUE(
            m_main.CreateEx(0, "MainStandIn", "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
        m_app.m_pMainWnd = &m_main;
    }
    // The main window no longer, so that its end ends no event loop.
    void TearDown() override { m_app.m_pMainWnd = nullptr; }

    // Opens the dialog with Ctrl+Alt+Z stored, and waits for the desktop's
    // answer to take the place of the waiting line.
    std::string OpenAndAwaitAnswer(const char* mode) {
        EXPECT_TRUE(g_desktop->SetMode(mode));
        WriteFileBytes("QZConfig.ini", "[Config]\r\nHotKey=196698\r\n");
        EXPECT_TRUE(m_dialog.Create(CDlgBoss::IDD, &m_main));
        EXPECT_EQ(BossKeyBindingLine(), "正在等待桌面绑定老板键…");
        RunEventLoopUntil([] { return BossKeyBindingLine() != "正在等待桌面绑定老板键…"; }, 10000);
        return BossKeyBindingLine();
    }

    bool Logged(const std::string& line) const {
        const std::vector<std::string> lines = LogLines();
        return std::ranges::find(lines, line) != lines.end();
    }

    RecordingProcess m_process;
    CWinApp m_app;
    MainStandIn m_main;
    CDlgBoss m_dialog;
};

TEST_F(BossKeyPortalTest, TheDialogShowsTheTriggerTheDesktopReports) {
    const struct {
        const char* mode;
        const char* line;
    } cases[] = {
        {"grant", "桌面快捷键：Ctrl+Alt+Z"},
        {"other", "桌面快捷键：Ctrl+Shift+F12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(OpenAndAwaitAnswer(c.mode), c.line);
        EXPECT_TRUE(m_dialog.m_chkEnable.m_bChecked);
        EXPECT_EQ(m_dialog.m_editKey.GetWindowText(), "Ctrl + Alt + Z");
        m_dialog.DestroyWindow();
    }
}

// A no, or no answer, is the desktop's: the player's key stays stored for the
// next start, and the dialog names the command to bind instead.
TEST_F(BossKeyPortalTest, ARefusedOrUnansweredBindingKeepsTheStoredKey) {
    const struct {
        const char* mode;
        const char* line;
        const char* log;
    } cases[] = {
        {"refuse", "桌面未接受老板键，请绑定命令 vexlin --boss-key",
         "全局快捷键门户拒绝绑定“老板键”（应答 1）"},
        {"silent", "桌面没有回应，请绑定命令 vexlin --boss-key",
         "全局快捷键门户 5 秒内没有回应“老板键”的绑定"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(OpenAndAwaitAnswer(c.mode), c.line);
        EXPECT_TRUE(Logged(c.log));
        EXPECT_EQ(ReadFileBytes("QZConfig.ini"), "[Config]\r\nHotKey=196698\r\n");
        EXPECT_EQ(m_dialog.m_dwHotKey, 196698u);
        EXPECT_TRUE(m_dialog.m_chkEnable.m_bChecked);
        m_dialog.DestroyWindow();
    }
}

// The portal is restarted under the bound key, and later the desktop closes
// its session: at each change the line says what holds, the command to bind
// while the key is lost and the key once the desktop has it again, without
// being asked to bind it again; the key works through the desktop after each.
TEST_F(BossKeyPortalTest, TheLineStaysTrueWhileThePortalLosesTheKeyAndGetsItBack) {
    ASSERT_EQ(OpenAndAwaitAnswer("grant"), "桌面快捷键：Ctrl+Alt+Z");
    const qsizetype binds = g_desktop->Record().count(R"("event": "bind")");
    const struct {
        const char* how;
        std::function<bool()> lose;
    } losses[] = {
        {"restarted", [] { return g_desktop->KillFrontend(); }},
        {"closed", [] { return g_desktop->CloseSessions(false) == 1; }},
    };
    for (const auto& loss : losses) {
        SCOPED_TRACE(loss.how);
        ASSERT_TRUE(m_main.Drain());
        m_main.lines.clear();
        ASSERT_TRUE(loss.lose());
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_main.lines.size() >= 2; }, 10000));
        EXPECT_EQ(m_main.lines, (std::vector<std::string>{
                                    "桌面快捷键服务中断，请绑定命令 vexlin --boss-key",
                                    "桌面快捷键：Ctrl+Alt+Z"}));
        const int presses = m_main.presses;
        ASSERT_EQ(g_desktop->Press(), 1u);
        EXPECT_TRUE(RunEventLoopUntil([&] { return m_main.presses == presses + 1; }, 5000));
    }
    EXPECT_EQ(g_desktop->Record().count(R"("event": "bind")"), binds);
}

}  // namespace
