/*
 * Tests the tray-icon calls (Shell_NotifyIcon, IsTrayAvailable) against two services: the
 * toolkit's real tray icons and the RecordingTray double. Each is wrapped in a small adapter with
 * the same members, so one typed fixture can drive both. SetUp fills a NOTIFYICONDATA for a
 * MessageRecorder window, and TearDown deletes that icon and frees the loaded icon. Each test
 * sends NIM_* messages through Call, checks the answers, and then inspects the tray through the
 * adapter. A click is checked by the callback message the window records.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSystemTrayIcon>
#include <cstring>
#include <string>
#include <vector>

#include "MessageRecorder.h"
#include "framework/drawing/Icon.h"
#include "framework/platform/Platform.h"
#include "support/RecordingServices.h"

namespace {

constexpr UINT WM_TRAY_NOTIFY = WM_USER + 113;
constexpr UINT kTrayId = 10;

// The real service: the toolkit's tray icons. The offscreen platform has no
// tray, as many desktops have none.
class RealTray {
public:
    std::size_t Count() const { return Icons().size(); }
    std::string FirstTip() const { return Icons().at(0)->toolTip().toStdString(); }
    bool FirstShowsAnIcon() const { return !Icons().at(0)->icon().isNull(); }
    // Emits the toolkit's activation signal directly to stand for a left click; the window and id
    // are not needed because the icon object already names its owner.
    void ClickFirst(HWND, UINT) { emit Icons().at(0)->activated(QSystemTrayIcon::Trigger); }
    // The real tray cannot be switched off, so this only asserts that the platform already has
    // none.
    void HaveNoTray() { ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); }

private:
    // Gathers every QSystemTrayIcon among the application object's children, rebuilt on each call
    // so it reflects adds and deletes at once.
    static std::vector<QSystemTrayIcon*> Icons() {
        const QList<QSystemTrayIcon*> icons = qApp->findChildren<QSystemTrayIcon*>();
        return {icons.begin(), icons.end()};
    }
};

// The recording double, which the test drives directly.
class RecordedTray {
public:
    std::size_t Count() const { return m_tray.icons.size(); }
    // Reads the entry that sorts first; the tests that use it hold exactly one icon.
    std::string FirstTip() const { return m_tray.icons.begin()->second.tip; }
    bool FirstShowsAnIcon() const { return m_tray.icons.begin()->second.shown; }
    void ClickFirst(HWND hWnd, UINT id) { ASSERT_TRUE(m_tray.Click(hWnd, id)); }
    void HaveNoTray() { m_tray.available = false; }

private:
    RecordingTray m_tray;
};

// The game window's tray icon, through each implementation of the service.
template <class Tray>
class TrayIcons : public ::testing::Test {
protected:
    void SetUp() override {
        m_nid.cbSize = sizeof(m_nid);
        m_nid.hWnd = m_window.m_hWnd;
        m_nid.uID = kTrayId;
        m_nid.uCallbackMessage = WM_TRAY_NOTIFY;
        m_nid.hIcon = m_icon;
        SetTip("Tidewake");
    }
    void TearDown() override {
        Shell_NotifyIcon(NIM_DELETE, &m_nid);
        DestroyIcon(m_icon);
    }

    // The tests expect the tip set in SetUp to read "Tidewake" until they change it.
    void SetTip(const char* tip) { std::strcpy(m_nid.szTip, tip); }
    // uFlags is set on every call so that flags from an earlier call never carry over.
    BOOL Call(DWORD message, UINT flags = NIF_MESSAGE | NIF_ICON | NIF_TIP) {
        m_nid.uFlags = flags;
        return Shell_NotifyIcon(message, &m_nid);
    }

    Tray m_tray;
    MessageRecorder m_window{WM_TRAY_NOTIFY};
    HICON m_icon = LoadIcon(IDR_MAINFRAME);
    NOTIFYICONDATA m_nid;
};

using Trays = ::testing::Types<RealTray, RecordedTray>;
TYPED_TEST_SUITE(TrayIcons, Trays);

// Each step of a sequence and the answer it gets.
struct Step {
    DWORD message;
    BOOL answer;
};

struct BookkeepingCase {
    const char* name;
    std::vector<Step> steps;
};

// Each case runs its steps in order against the same window and id.
const BookkeepingCase kBookkeeping[] = {
    {"adding twice fails", {{NIM_ADD, TRUE}, {NIM_ADD, FALSE}}},
    {"modifying needs an icon", {{NIM_MODIFY, FALSE}, {NIM_ADD, TRUE}, {NIM_MODIFY, TRUE}}},
    {"deleting needs an icon",
     {{NIM_DELETE, FALSE}, {NIM_ADD, TRUE}, {NIM_DELETE, TRUE}, {NIM_DELETE, FALSE}}},
    {"a deleted icon can be added again", {{NIM_ADD, TRUE}, {NIM_DELETE, TRUE}, {NIM_ADD, TRUE}}},
};

TYPED_TEST(TrayIcons, KeepsOneIconPerWindowAndId) {
    for (const BookkeepingCase& c : kBookkeeping) {
        SCOPED_TRACE(c.name);
        for (const Step& step : c.steps) EXPECT_EQ(this->Call(step.message), step.answer);
        // Clears the icon so the next case starts empty. Its answer is ignored because some cases,
        // such as "deleting needs an icon", already end with no icon.
        this->Call(NIM_DELETE);
    }
}

TYPED_TEST(TrayIcons, AnotherIdOfTheSameWindowIsAnotherIcon) {
    ASSERT_EQ(this->Call(NIM_ADD), TRUE);
    // Same window, id 11 instead of 10: a second, separate icon. TearDown only deletes the
    // fixture's own icon, so this one is deleted by hand.
    NOTIFYICONDATA other = this->m_nid;
    other.uID = kTrayId + 1;
    EXPECT_EQ(Shell_NotifyIcon(NIM_ADD, &other), TRUE);
    EXPECT_EQ(this->m_tray.Count(), 2u);
    Shell_NotifyIcon(NIM_DELETE, &other);
}

TYPED_TEST(TrayIcons, WithoutATrayOnTheDesktopTheIconIsKeptAllTheSame) {
    this->m_tray.HaveNoTray();
    EXPECT_EQ(IsTrayAvailable(), FALSE);
    // Without a tray the add still succeeds and the icon is counted, so it can appear once a tray
    // arrives.
    EXPECT_EQ(this->Call(NIM_ADD), TRUE);
    EXPECT_EQ(this->m_tray.Count(), 1u);
}

TYPED_TEST(TrayIcons, AddingShowsTheIconAndTip) {
    ASSERT_EQ(this->Call(NIM_ADD), TRUE);
    ASSERT_EQ(this->m_tray.Count(), 1u);
    EXPECT_EQ(this->m_tray.FirstTip(), "Tidewake");
    EXPECT_TRUE(this->m_tray.FirstShowsAnIcon());
}

TYPED_TEST(TrayIcons, ModifyingChangesOnlyWhatItsFlagsName) {
    ASSERT_EQ(this->Call(NIM_ADD), TRUE);
    this->SetTip("潮汐");
    // The icon is cleared in the data, but only NIF_TIP is sent, so the shown icon must survive.
    this->m_nid.hIcon = nullptr;
    ASSERT_EQ(this->Call(NIM_MODIFY, NIF_TIP), TRUE);
    ASSERT_EQ(this->m_tray.Count(), 1u);
    EXPECT_EQ(this->m_tray.FirstTip(), "潮汐");
    EXPECT_TRUE(this->m_tray.FirstShowsAnIcon());
}

TYPED_TEST(TrayIcons, DeletingRemovesTheIcon) {
    ASSERT_EQ(this->Call(NIM_ADD), TRUE);
    // Flags of 0: deleting needs only the window and id.
    ASSERT_EQ(this->Call(NIM_DELETE, 0), TRUE);
    EXPECT_EQ(this->m_tray.Count(), 0u);
}

TYPED_TEST(TrayIcons, ALeftClickPostsTheCallbackMessageToTheWindow) {
    ASSERT_EQ(this->Call(NIM_ADD), TRUE);
    ASSERT_EQ(this->m_tray.Count(), 1u);
    this->m_tray.ClickFirst(this->m_window.m_hWnd, kTrayId);
    // The callback is posted, not sent, so the test waits for the window to receive it. wParam
    // carries the id and lParam the mouse message.
    ASSERT_TRUE(this->m_window.WaitFor(1));
    EXPECT_EQ(this->m_window.received[0].wParam, kTrayId);
    EXPECT_EQ(this->m_window.received[0].lParam, static_cast<LPARAM>(WM_LBUTTONDOWN));
}

TYPED_TEST(TrayIcons, ADestroyedWindowTakesItsIconsAlong) {
    ASSERT_EQ(this->Call(NIM_ADD), TRUE);
    NOTIFYICONDATA other = this->m_nid;
    other.uID = kTrayId + 1;
    ASSERT_EQ(Shell_NotifyIcon(NIM_ADD, &other), TRUE);
    this->m_window.DestroyWindow();
    EXPECT_EQ(this->m_tray.Count(), 0u);
    // Both icons went with the window, so modifying either fails. TearDown's delete then fails
    // too, and its answer is ignored.
    EXPECT_EQ(this->Call(NIM_MODIFY), FALSE);
}

}  // namespace
