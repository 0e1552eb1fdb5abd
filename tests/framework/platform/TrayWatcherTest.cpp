#include <gtest/gtest.h>

#include <QStringList>
#include <cstring>

#include "MessageRecorder.h"
#include "framework/drawing/Icon.h"
#include "framework/platform/Platform.h"
#include "support/EventLoopWait.h"
#include "support/StandInPanel.h"
#include "support/TempDir.h"

namespace {

constexpr UINT kCallback = WM_USER + 113;

// A tray icon of a window of its own, through the real tray service, on a
// desktop whose panel was not there when it was added.
class TrayWatcher : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(StandInPanel::Held());
        m_data.hWnd = m_window.m_hWnd;
        m_data.uID = 10;
        m_data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
        m_data.uCallbackMessage = kCallback;
        m_data.hIcon = m_icon;
        std::strcpy(m_data.szTip, "Tidewake");
        ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &m_data));
    }
    void TearDown() override {
        Shell_NotifyIcon(NIM_DELETE, &m_data);
        DestroyIcon(m_icon);
    }

    // A click on the item through the panel that holds the name reaches the
    // window as a click on the icon.
    void ExpectClickThroughPanel() {
        const std::size_t before = m_window.received.size();
        ASSERT_FALSE(StandInPanel::Activate().isEmpty());
        ASSERT_TRUE(m_window.WaitFor(before + 1));
        EXPECT_EQ(m_window.received.back().wParam, 10u);
        EXPECT_EQ(m_window.received.back().lParam, static_cast<LPARAM>(WM_LBUTTONDOWN));
    }

    TempDir m_folder;
    MessageRecorder m_window{kCallback};
    HICON m_icon = LoadIcon(IDR_MAINFRAME);
    NOTIFYICONDATA m_data;
};

TEST_F(TrayWatcher, APanelThatComesLaterGetsTheItemAndItsClicks) {
    EXPECT_FALSE(IsTrayAvailable());
    StandInPanel panel(m_folder.File("watcher.jsonl"));
    ASSERT_TRUE(panel.AwaitEvent("item")) << panel.Record().toStdString();
    EXPECT_TRUE(RunEventLoopUntil([] { return IsTrayAvailable() == TRUE; }, 10000));
    ExpectClickThroughPanel();

    // The icon removed, the item goes from the panel.
    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &m_data));
    EXPECT_TRUE(panel.AwaitEvent("gone"));

    // Added again, it comes back; with the panel gone, there is no tray.
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &m_data));
    EXPECT_TRUE(panel.AwaitEvent("item", 2));
    panel.Stop();
    EXPECT_TRUE(RunEventLoopUntil([] { return IsTrayAvailable() == FALSE; }, 10000));
}

// Another watcher takes the name from the one that has the item: queued
// behind it and taking over when it ends, or started with --replace.
struct Takeover {
    const char* name;
    QStringList options;
    bool firstEnds;
};

const Takeover kTakeovers[] = {
    {"a queued watcher, once the first ends", {"--queue"}, true},
    {"a watcher started with --replace", {"--replace"}, false},
};

TEST_F(TrayWatcher, AWatcherThatTakesTheNameGetsTheItemAndItsClicks) {
    for (const Takeover& takeover : kTakeovers) {
        SCOPED_TRACE(takeover.name);
        StandInPanel first(m_folder.File("first.jsonl"));
        ASSERT_TRUE(first.AwaitEvent("item"));
        StandInPanel second(m_folder.File("second.jsonl"), takeover.options);
        if (takeover.firstEnds) {
            ASSERT_TRUE(second.AwaitEvent("queued"));
            first.Stop();
        }
        ASSERT_TRUE(second.AwaitEvent("ready"));
        EXPECT_TRUE(second.AwaitEvent("item")) << second.Record().toStdString();
        EXPECT_TRUE(RunEventLoopUntil([] { return IsTrayAvailable() == TRUE; }, 10000));
        ExpectClickThroughPanel();

        second.Stop();
        first.Stop();
        ASSERT_TRUE(RunEventLoopUntil([] { return !StandInPanel::Held(); }, 10000));
    }
}

}  // namespace
