#include <gtest/gtest.h>

#include <QApplication>
#include <QSystemTrayIcon>
#include <cstring>
#include <vector>

#include "MessageRecorder.h"
#include "framework/drawing/Icon.h"
#include "framework/platform/Platform.h"

namespace {

constexpr UINT WM_TRAY_NOTIFY = WM_USER + 113;
constexpr UINT kTrayId = 10;

std::vector<QSystemTrayIcon*> ToolkitIcons() {
    const QList<QSystemTrayIcon*> icons = qApp->findChildren<QSystemTrayIcon*>();
    return {icons.begin(), icons.end()};
}

// The game window's tray icon, through the real service.
class RealTray : public ::testing::Test {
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

    void SetTip(const char* tip) { std::strcpy(m_nid.szTip, tip); }
    BOOL Call(DWORD message, UINT flags = NIF_MESSAGE | NIF_ICON | NIF_TIP) {
        m_nid.uFlags = flags;
        return Shell_NotifyIcon(message, &m_nid);
    }

    MessageRecorder m_window{WM_TRAY_NOTIFY};
    HICON m_icon = LoadIcon(128);
    NOTIFYICONDATA m_nid;
};

// Each step of a sequence and the answer it gets.
struct Step {
    DWORD message;
    BOOL answer;
};

struct BookkeepingCase {
    const char* name;
    std::vector<Step> steps;
};

const BookkeepingCase kBookkeeping[] = {
    {"adding twice fails", {{NIM_ADD, TRUE}, {NIM_ADD, FALSE}}},
    {"modifying needs an icon", {{NIM_MODIFY, FALSE}, {NIM_ADD, TRUE}, {NIM_MODIFY, TRUE}}},
    {"deleting needs an icon",
     {{NIM_DELETE, FALSE}, {NIM_ADD, TRUE}, {NIM_DELETE, TRUE}, {NIM_DELETE, FALSE}}},
    {"a deleted icon can be added again", {{NIM_ADD, TRUE}, {NIM_DELETE, TRUE}, {NIM_ADD, TRUE}}},
};

TEST_F(RealTray, KeepsOneIconPerWindowAndId) {
    for (const BookkeepingCase& c : kBookkeeping) {
        SCOPED_TRACE(c.name);
        for (const Step& step : c.steps) EXPECT_EQ(Call(step.message), step.answer);
        Call(NIM_DELETE);
    }
}

TEST_F(RealTray, AnotherIdOfTheSameWindowIsAnotherIcon) {
    ASSERT_EQ(Call(NIM_ADD), TRUE);
    NOTIFYICONDATA other = m_nid;
    other.uID = kTrayId + 1;
    EXPECT_EQ(Shell_NotifyIcon(NIM_ADD, &other), TRUE);
    EXPECT_EQ(ToolkitIcons().size(), 2u);
    Shell_NotifyIcon(NIM_DELETE, &other);
}

TEST_F(RealTray, WithoutATrayOnTheDesktopTheIconIsKeptAllTheSame) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_EQ(Call(NIM_ADD), TRUE);
    EXPECT_EQ(ToolkitIcons().size(), 1u);
}

TEST_F(RealTray, AddingShowsTheIconAndTip) {
    ASSERT_EQ(Call(NIM_ADD), TRUE);
    ASSERT_EQ(ToolkitIcons().size(), 1u);
    EXPECT_EQ(ToolkitIcons()[0]->toolTip(), QString("Tidewake"));
    EXPECT_FALSE(ToolkitIcons()[0]->icon().isNull());
}

TEST_F(RealTray, ModifyingChangesOnlyWhatItsFlagsName) {
    ASSERT_EQ(Call(NIM_ADD), TRUE);
    SetTip("潮汐");
    m_nid.hIcon = nullptr;
    ASSERT_EQ(Call(NIM_MODIFY, NIF_TIP), TRUE);
    ASSERT_EQ(ToolkitIcons().size(), 1u);
    EXPECT_EQ(ToolkitIcons()[0]->toolTip(), QString("潮汐"));
    EXPECT_FALSE(ToolkitIcons()[0]->icon().isNull());
}

TEST_F(RealTray, DeletingRemovesTheIcon) {
    ASSERT_EQ(Call(NIM_ADD), TRUE);
    ASSERT_EQ(Call(NIM_DELETE, 0), TRUE);
    EXPECT_TRUE(ToolkitIcons().empty());
}

TEST_F(RealTray, ALeftClickPostsTheCallbackMessageToTheWindow) {
    ASSERT_EQ(Call(NIM_ADD), TRUE);
    ASSERT_EQ(ToolkitIcons().size(), 1u);
    emit ToolkitIcons()[0]->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(m_window.WaitFor(1));
    EXPECT_EQ(m_window.received[0].wParam, kTrayId);
    EXPECT_EQ(m_window.received[0].lParam, static_cast<LPARAM>(WM_LBUTTONDOWN));
}

TEST_F(RealTray, ADestroyedWindowTakesItsIconsAlong) {
    ASSERT_EQ(Call(NIM_ADD), TRUE);
    NOTIFYICONDATA other = m_nid;
    other.uID = kTrayId + 1;
    ASSERT_EQ(Shell_NotifyIcon(NIM_ADD, &other), TRUE);
    m_window.DestroyWindow();
    EXPECT_TRUE(ToolkitIcons().empty());
    EXPECT_EQ(Call(NIM_MODIFY), FALSE);
}

TEST(Icons, LoadIconFindsTheApplicationIcon) {
    HICON icon = LoadIcon(128);
    EXPECT_NE(icon, nullptr);
    EXPECT_EQ(DestroyIcon(icon), TRUE);
}

TEST(Icons, LoadIconOfAMissingResourceIsNull) { EXPECT_EQ(LoadIcon(9999), nullptr); }

}  // namespace
