#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/windows/Wnd.h"
#include "support/EventLoopWait.h"
#include "support/FrameworkInternals.h"
#include "support/LoggingTest.h"
#include "support/PortalDesktop.h"
#include "support/RecordingServices.h"

namespace {

constexpr int kId = 119;
constexpr UINT kCtrlAlt = MOD_CONTROL | MOD_ALT;

// What happened to the hot key, in order: each binding state the window was
// told of, and each grab taken ("grab") or let go ("release").
using Timeline = std::vector<std::string>;

std::string StateName(LPARAM state) {
    static const std::map<LPARAM, std::string> names{
        {HKB_PENDING, "pending"},         {HKB_BOUND, "bound"},
        {HKB_REFUSED, "refused"},         {HKB_NO_ANSWER, "no answer"},
        {HKB_UNAVAILABLE, "unavailable"}, {HKB_INTERRUPTED, "interrupted"}};
    const auto found = names.find(state);
    return found != names.end() ? found->second : std::to_string(state);
}

// A hidden window that writes down the hot key messages it receives.
class HotKeyWindow : public CWnd {
public:
    explicit HotKeyWindow(Timeline& timeline) : m_timeline(timeline) {
        CreateEx(0, "HotKeyWindow", "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
    }

    std::vector<MSG> received;

    std::size_t Count(UINT message) const {
        return static_cast<std::size_t>(std::ranges::count(received, message, &MSG::message));
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_HOTKEY || message == WM_HOTKEYBINDING) {
            received.push_back({m_hWnd, message, wParam, lParam});
        }
        if (message == WM_HOTKEYBINDING) m_timeline.push_back(StateName(lParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    Timeline& m_timeline;
};

// The X11 grabs the portal falls back to, written into the timeline.
class TimelineGrabs : public RecordingHotKeys {
public:
    explicit TimelineGrabs(Timeline& timeline) : m_timeline(timeline) {}

    BOOL RegisterHotKey(HWND hWnd, int id, UINT modifiers, UINT virtualKey) override {
        m_timeline.push_back("grab");
        return RecordingHotKeys::RegisterHotKey(hWnd, id, modifiers, virtualKey);
    }

    BOOL UnregisterHotKey(HWND hWnd, int id) override {
        m_timeline.push_back("release");
        return RecordingHotKeys::UnregisterHotKey(hWnd, id);
    }

private:
    Timeline& m_timeline;
};

// The portal client against Debian's portal frontend and the stand-in
// desktop, on the suite's private session bus; the X11 grabs it falls back
// to are a recording double.
class PortalHotKeysTest : public LoggingTest {
protected:
    HOTKEYBINDING Binding(const framework::PortalHotKeys& portal) const {
        HOTKEYBINDING binding;
        EXPECT_TRUE(portal.GetBinding(m_window.m_hWnd, kId, &binding));
        return binding;
    }

    // Waits for the desktop's answer to reach the window.
    bool Answered(std::size_t answers = 1) {
        return RunEventLoopUntil([&] { return m_window.Count(WM_HOTKEYBINDING) >= answers; },
                                 10000);
    }

    bool Logged(const std::string& line) const {
        const std::vector<std::string> lines = LogLines();
        return std::ranges::find(lines, line) != lines.end();
    }

    std::string Log() const {
        std::string all;
        for (const std::string& line : LogLines()) all += line + "\n";
        return all;
    }

    Timeline m_timeline;
    TimelineGrabs m_grabs{m_timeline};
    HotKeyWindow m_window{m_timeline};
};

TEST_F(PortalHotKeysTest, GrantedBindingFiresOncePerPressAndGrabsNothing) {
    PortalDesktop desktop("portal.jsonl");
    ASSERT_TRUE(desktop.Ready());
    framework::PortalHotKeys portal(m_grabs);
    ASSERT_TRUE(portal.Bind(m_window.m_hWnd, kId, kCtrlAlt, 'Z', "老板键"));
    EXPECT_EQ(Binding(portal).state, HKB_PENDING);
    ASSERT_TRUE(Answered()) << Log();

    EXPECT_EQ(m_window.received.back().wParam, static_cast<WPARAM>(kId));
    EXPECT_EQ(m_window.received.back().lParam, static_cast<LPARAM>(HKB_BOUND));
    EXPECT_EQ(Binding(portal).state, HKB_BOUND);
    EXPECT_EQ(Binding(portal).trigger, "Ctrl+Alt+Z");
    EXPECT_TRUE(m_grabs.registered.empty());
    const QByteArray record = desktop.Record();
    EXPECT_TRUE(record.contains("\"event\": \"session\""));
    EXPECT_TRUE(record.contains(
        R"("id": "hotkey-119", "description": "老板键", "preferred_trigger": "CTRL+ALT+z")"))
        << record.toStdString();
    EXPECT_TRUE(Logged("全局快捷键门户可用（版本 1）")) << Log();
    EXPECT_TRUE(Logged("全局快捷键门户绑定了“老板键”：Ctrl+Alt+Z")) << Log();

    for (std::size_t presses = 1; presses <= 2; ++presses) {
        ASSERT_EQ(desktop.Press(), 1u);
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_window.Count(WM_HOTKEY) >= presses; }, 5000));
        QTest::qWait(300);  // a second message would be here by now
        EXPECT_EQ(m_window.Count(WM_HOTKEY), presses);
    }
    const MSG& press = m_window.received.back();
    EXPECT_EQ(press.wParam, static_cast<WPARAM>(kId));
    EXPECT_EQ(press.lParam, MAKELPARAM(kCtrlAlt, 'Z'));

    // Let go: the session closes, and a press reaches nothing.
    ASSERT_TRUE(portal.Unbind(m_window.m_hWnd, kId));
    EXPECT_TRUE(
        RunEventLoopUntil([&] { return desktop.Record().contains("\"event\": \"close\""); }, 5000));
    EXPECT_EQ(desktop.Press(), 0u);
}

TEST_F(PortalHotKeysTest, EachAnswerOfTheDesktopIsItsStateAndOneLogLine) {
    PortalDesktop desktop("portal.jsonl");
    ASSERT_TRUE(desktop.Ready());
    const struct {
        const char* mode;
        DWORD state;
        const char* trigger;
        const char* line;
    } cases[] = {
        {"other", HKB_BOUND, "Ctrl+Shift+F12",
         "全局快捷键门户绑定了“老板键”：Ctrl+Shift+F12（请求的是 CTRL+ALT+z）"},
        {"refuse", HKB_REFUSED, "", "全局快捷键门户拒绝绑定“老板键”（应答 1）"},
        {"silent", HKB_NO_ANSWER, "", "全局快捷键门户 5 秒内没有回应“老板键”的绑定"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(desktop.SetMode(c.mode));
        m_window.received.clear();
        framework::PortalHotKeys portal(m_grabs);
        ASSERT_TRUE(portal.Bind(m_window.m_hWnd, kId, kCtrlAlt, 'Z', "老板键"));
        ASSERT_TRUE(Answered()) << Log();
        EXPECT_EQ(Binding(portal).state, c.state);
        EXPECT_EQ(Binding(portal).trigger, c.trigger);
        EXPECT_TRUE(Logged(c.line)) << Log();
        // No answer, or a no, leaves the key to the desktop: nothing is grabbed.
        EXPECT_TRUE(m_grabs.registered.empty());
    }
}

// The portal loses the session of a bound key: it is restarted (killed, and
// started again by the next session's call), or the desktop closes the
// session, still holding the binding or not. The key is grabbed as soon as it
// is lost and let go once a new session has it again; the desktop is asked
// to bind it (and may ask the player) only where it no longer holds it.
TEST_F(PortalHotKeysTest, ALostSessionIsGrabbedAtOnceAndBoundAgainOnlyWhereTheDesktopForgot) {
    const struct {
        const char* how;
        std::function<bool(PortalDesktop&)> lose;
        const char* log;
        Timeline timeline;
        int binds;  // what the desktop was asked to bind in all
    } cases[] = {
        {"restarted", [](PortalDesktop& desktop) { return desktop.KillFrontend(); },
         "全局快捷键门户退出了；“老板键”暂用 X11 按键抓取，1 秒后重新建立会话",
         {"bound", "grab", "interrupted", "release", "bound"}, 1},
        {"closed", [](PortalDesktop& desktop) { return desktop.CloseSessions(false) == 1; },
         "全局快捷键门户关闭了会话；“老板键”暂用 X11 按键抓取，1 秒后重新建立会话",
         {"bound", "grab", "interrupted", "release", "bound"}, 1},
        {"closed and forgotten",
         [](PortalDesktop& desktop) { return desktop.CloseSessions(true) == 1; },
         "全局快捷键门户关闭了会话；“老板键”暂用 X11 按键抓取，1 秒后重新建立会话",
         {"bound", "grab", "interrupted", "release", "pending", "bound"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        PortalDesktop desktop("portal.jsonl");
        ASSERT_TRUE(desktop.Ready());
        m_timeline.clear();
        m_window.received.clear();
        framework::PortalHotKeys portal(m_grabs);
        ASSERT_TRUE(portal.Bind(m_window.m_hWnd, kId, kCtrlAlt, 'Z', "老板键"));
        ASSERT_TRUE(Answered()) << Log();
        ASSERT_EQ(Binding(portal).state, HKB_BOUND);

        ASSERT_TRUE(c.lose(desktop));
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_timeline.size() >= c.timeline.size(); },
                                      10000))
            << Log();
        EXPECT_EQ(m_timeline, c.timeline) << Log();
        EXPECT_EQ(Binding(portal).trigger, "Ctrl+Alt+Z");
        EXPECT_TRUE(m_grabs.registered.empty());
        EXPECT_TRUE(Logged(c.log)) << Log();
        const QByteArray record = desktop.Record();
        EXPECT_EQ(record.count(R"("event": "bind")"), c.binds) << record.toStdString();
        EXPECT_EQ(record.count(R"("event": "list")"), 2) << record.toStdString();

        ASSERT_EQ(desktop.Press(), 1u);
        EXPECT_TRUE(RunEventLoopUntil([&] { return m_window.Count(WM_HOTKEY) == 1; }, 5000));
    }
}

TEST_F(PortalHotKeysTest, WithoutGlobalShortcutsTheKeyIsGrabbedAndTheReasonLogged) {
    PortalDesktop desktop("portal.jsonl", false);
    ASSERT_TRUE(desktop.Ready());
    framework::PortalHotKeys portal(m_grabs);
    ASSERT_TRUE(portal.Bind(m_window.m_hWnd, kId, kCtrlAlt, 'Z', "老板键"));
    ASSERT_TRUE(Answered()) << Log();
    EXPECT_EQ(Binding(portal).state, HKB_UNAVAILABLE);
    const auto grabbed = m_grabs.registered.find({m_window.m_hWnd, kId});
    ASSERT_NE(grabbed, m_grabs.registered.end());
    EXPECT_EQ(grabbed->second, (RecordingHotKeys::Combination{kCtrlAlt, 'Z'}));
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(std::ranges::count_if(lines,
                                    [](const std::string& line) {
                                        return line.starts_with("全局快捷键门户不可用（") &&
                                               line.ends_with("），热键改用 X11 按键抓取");
                                    }),
              1)
        << Log();
    ASSERT_TRUE(portal.Unbind(m_window.m_hWnd, kId));
    EXPECT_TRUE(m_grabs.registered.empty());
}

TEST(ShortcutTrigger, NamesTheKeyAsTheDesktopsShortcutSettingsDo) {
    const struct {
        UINT modifiers;
        UINT key;
        const char* trigger;
    } cases[] = {
        {kCtrlAlt, 'Z', "CTRL+ALT+z"},
        {MOD_CONTROL, VK_F1, "CTRL+F1"},
        {MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F5, "CTRL+ALT+SHIFT+F5"},
        {MOD_SHIFT, '7', "SHIFT+7"},
        {MOD_CONTROL, 103, "CTRL+KP_7"},
        {MOD_ALT, 106, "ALT+KP_Multiply"},
        {MOD_CONTROL, 13, "CTRL+Return"},
        {MOD_CONTROL, 34, "CTRL+Next"},
        {MOD_CONTROL, 192, "CTRL+grave"},
        {MOD_CONTROL, 220, "CTRL+backslash"},
        {MOD_CONTROL, 0x5B, ""},  // the Windows key has no name here
    };
    for (const auto& c : cases)
        EXPECT_EQ(framework::ShortcutTrigger(c.modifiers, c.key), c.trigger) << c.key;
}

}  // namespace
