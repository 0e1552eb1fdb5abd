/*
 * Drives CDlgChat, the chat popup created with no parent. The tests cover its frameless layout,
 * the title drawn in its top strip, refused and logged script dialogs, loading and forgetting the
 * chat address, and hiding by Esc or the close button. Each test gets a fresh GameServer with
 * VEXLIN_API_HOST pointing at it, plus a dialog created in SetUp and destroyed in TearDown.
 */
#include "ui/DlgChat.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QWebEngineView>

#include "GameServer.h"
#include "support/BrowserHosting.h"
#include "support/EventLoopWait.h"
#include "support/FrameworkInternals.h"
#include "support/LoggingTest.h"
#include "support/ScopedEnv.h"

namespace {

class ChatWindowTest : public LoggingTest {
protected:
    // Browser hosting is enabled once for the suite, before any dialog with a browser is created.
    static void SetUpTestSuite() { EnableBrowserHosting(); }

    void SetUp() override {
        LoggingTest::SetUp();
        ASSERT_TRUE(m_chat.Create(CDlgChat::IDD, nullptr));
    }
    void TearDown() override {
        m_chat.DestroyWindow();
        // Posted deferred deletes are run now so the destroyed dialog's widgets are gone before
        // the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Returns the child's screen rectangle converted to the parent's client coordinates, which is
    // the form the layout checks expect.
    static CRect ClientRectOf(const CWnd& parent, const CWnd& child) {
        CRect rect;
        child.GetWindowRect(&rect);
        parent.ScreenToClient(&rect);
        return rect;
    }
    QString PageUrl() {
        auto* view = ViewOf(m_chat.m_browser);
        return view->url().toString();
    }

    GameServer m_server;
    // Declared after m_server so the server exists when its URL is read, and before m_chat so the
    // variable is already set when the dialog is created.
    const ScopedEnv m_listed{"VEXLIN_API_HOST", m_server.Url().c_str()};
    CDlgChat m_chat;
};

TEST_F(ChatWindowTest, IsABarePopupWithTheStripTheBrowserAndTheCloseButton) {
    EXPECT_FALSE(m_chat.IsWindowVisible());
    EXPECT_EQ(m_chat.GetParent(), nullptr);
    EXPECT_EQ(m_chat.GetStyle() & (WS_CAPTION | WS_SYSMENU | DS_MODALFRAME), 0u);
    CRect rect;
    m_chat.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(439, 420));
    EXPECT_EQ(ClientRectOf(m_chat, m_chat.m_browser), CRect(2, 23, 437, 418));
    EXPECT_EQ(ClientRectOf(m_chat, m_chat.m_btnClose), CRect(412, 5, 434, 27));
    // A point in the strip reports HTCAPTION, which lets the captionless popup be dragged by its
    // strip.
    EXPECT_EQ(m_chat.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(100, 10)), HTCAPTION);
}

TEST_F(ChatWindowTest, TheTitleIsDrawnInTheStrip) {
    m_chat.ShowWindow(SW_SHOW);
    const QImage before = m_chat.m_hWnd->widget->grab().toImage();
    m_chat.SetWindowText("小美正在和您通话");
    const QImage after = m_chat.m_hWnd->widget->grab().toImage();
    // White text appears in the strip, left of the close button.
    int changed = 0;
    // More than 50 changed pixels between x 15 and 300 means text was drawn. The border point (0,
    // 200) must keep its 0x101010.
    for (int y = 2; y < 25; ++y) {
        for (int x = 15; x < 300; ++x) changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
    }
    EXPECT_GT(changed, 50);
    EXPECT_EQ(after.pixel(0, 200) & 0xFFFFFF, 0x101010u);
}

// A chat message is the least trusted text the client shows: its script
// raises no box of the client's (a box would wait here for ever), and the log
// says what it asked for.
TEST_F(ChatWindowTest, AChatPagesScriptRaisesNoBox) {
    m_server.SetChatPage("<script>alert('a'); confirm('b'); prompt('c');</script>");
    m_chat.ShowWindow(SW_SHOW);
    m_chat.SetChatUrl(m_server.Url("/chat").c_str());
    const std::string origin = m_server.Url();
    const std::vector<std::string> lines{"页面拒绝了脚本对话框（alert）：chat，" + origin,
                                         "页面拒绝了脚本对话框（confirm）：chat，" + origin,
                                         "页面拒绝了脚本对话框（prompt）：chat，" + origin};
    // The loop lets the page run. The log must equal exactly these three lines in call order, with
    // nothing else logged.
    EXPECT_TRUE(RunEventLoopUntil([&] { return LogLines() == lines; }))
        << ::testing::PrintToString(LogLines());
}

TEST_F(ChatWindowTest, TheChatAddressIsLoadedKeptAndForgotten) {
    m_chat.SetChatUrl(m_server.Url("/chat").c_str());
    EXPECT_EQ(m_chat.m_strUrl, m_server.Url("/chat"));
    EXPECT_TRUE(RunEventLoopUntil([&] { return PageUrl().toStdString() == m_server.Url("/chat"); }));
    // Null clears the stored address. An empty string is stored but starts no navigation, so the
    // view still shows /chat.
    m_chat.SetChatUrl(nullptr);
    EXPECT_EQ(m_chat.m_strUrl, "");
    // An empty address is kept and loads nothing.
    m_chat.SetChatUrl("");
    EXPECT_EQ(m_chat.m_strUrl, "");
    EXPECT_EQ(PageUrl().toStdString(), m_server.Url("/chat"));
}

// Enter leaves the chat open; Esc and the close button hide it.
TEST_F(ChatWindowTest, EnterKeepsItEscapeAndCloseHideIt) {
    m_chat.ShowWindow(SW_SHOW);
    QTest::keyClick(m_chat.m_hWnd->widget, Qt::Key_Return);
    EXPECT_TRUE(m_chat.IsWindowVisible());
    QTest::keyClick(m_chat.m_hWnd->widget, Qt::Key_Escape);
    EXPECT_FALSE(m_chat.IsWindowVisible());
    m_chat.ShowWindow(SW_SHOW);
    m_chat.SendMessage(WM_COMMAND, CDlgChat::ID_BTN_CLOSE);
    // The close button hides the chat only after the send returns, hence the wait. The window is
    // hidden, not destroyed, so its handle stays set.
    EXPECT_TRUE(RunEventLoopUntil([&] { return !m_chat.IsWindowVisible(); }));
    EXPECT_NE(m_chat.m_hWnd, nullptr);
}

}  // namespace
