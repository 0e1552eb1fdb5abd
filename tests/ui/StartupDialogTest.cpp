#include "ui/VexlinDlg.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include "GameWindowTestBase.h"
#include "notify/NotificationCenter.h"
#include "support/BrowserHosting.h"
#include "support/EventLoopWait.h"
#include "support/FrameworkInternals.h"
#include "support/LoggingTest.h"
#include "support/RecordingServices.h"

// The pictures compiled into the program, taken away and given back; the
// resource macros name functions of the global namespace.
static void UnloadPictures() { Q_CLEANUP_RESOURCE(pictures); }
static void LoadPictures() { Q_INIT_RESOURCE(pictures); }

namespace {

// The start-up dialog as the game window creates it: with an owner, which
// it drops for a taskbar entry of its own.
class StartupDialogTest : public LoggingTest {
protected:
    static void SetUpTestSuite() { EnableBrowserHosting(); }

    void SetUp() override {
        LoggingTest::SetUp();
        ASSERT_TRUE(m_owner.CreateEx(0, "GameStandIn", "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    }
    void TearDown() override {
        m_owner.DestroyWindow();
        m_dialog.DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static CRect RectOf(const CWnd& wnd) {
        CRect rect;
        wnd.GetWindowRect(&rect);
        return rect;
    }

    RecordingProcess m_process;
    RecordingMessageBox m_boxes;
    CWnd m_owner;
    CVexlinDlg m_dialog;
};

TEST_F(StartupDialogTest, ShowsThePictureWithTheLayerExactlyOverIt) {
    ASSERT_TRUE(m_dialog.Create(CVexlinDlg::IDD, &m_owner));
    EXPECT_TRUE(m_dialog.IsWindowVisible());
    EXPECT_EQ(m_dialog.GetParent(), nullptr);
    EXPECT_EQ(m_dialog.GetWindowText(), "Tidewake");
    EXPECT_NE(m_dialog.GetExStyle() & WS_EX_LAYERED, 0u);
    EXPECT_EQ(RectOf(m_dialog).Size(), CSize(1010, 643));
    EXPECT_TRUE(m_dialog.m_dlgLayer.IsWindowVisible());
    EXPECT_EQ(RectOf(m_dialog.m_dlgLayer), RectOf(m_dialog));
    EXPECT_TRUE(m_boxes.calls.empty());
}

// The window manager moves the dialog as the player drags it by any point.
TEST_F(StartupDialogTest, TheLayerFollowsEveryMoveOfThePicture) {
    ASSERT_TRUE(m_dialog.Create(CVexlinDlg::IDD, &m_owner));
    EXPECT_EQ(m_dialog.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(500, 300)), HTCAPTION);
    EXPECT_EQ(m_dialog.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(5, 5)), HTCAPTION);
    for (const CPoint to : {CPoint(200, 150), CPoint(-40, 30), CPoint(0, 0)}) {
        m_dialog.m_hWnd->widget->move(to.x, to.y);
        EXPECT_EQ(RectOf(m_dialog).TopLeft(), to);
        EXPECT_EQ(RectOf(m_dialog.m_dlgLayer), RectOf(m_dialog));
    }
    m_dialog.MoveWindow(300, 20, 1010, 643);
    EXPECT_EQ(RectOf(m_dialog.m_dlgLayer), CRect(300, 20, 1310, 663));
}

TEST_F(StartupDialogTest, EscapeAndEnterDoNothing) {
    ASSERT_TRUE(m_dialog.Create(CVexlinDlg::IDD, &m_owner));
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        QTest::keyClick(m_dialog.m_hWnd->widget, key);
        QTest::keyClick(m_dialog.m_dlgLayer.m_hWnd->widget, key);
    }
    EXPECT_TRUE(m_dialog.IsWindowVisible());
    EXPECT_TRUE(m_dialog.m_dlgLayer.IsWindowVisible());
    EXPECT_TRUE(m_process.exitCodes.empty());
}

// By the layer's close button, or by the window manager.
TEST_F(StartupDialogTest, ClosingEndsTheProcessWithZero) {
    for (const bool byLayer : {true, false}) {
        SCOPED_TRACE(byLayer ? "the layer's close button" : "the window manager");
        m_process.exitCodes.clear();
        ASSERT_TRUE(m_dialog.Create(CVexlinDlg::IDD, &m_owner));
        if (byLayer) {
            m_dialog.m_dlgLayer.SendMessage(WM_COMMAND, CDlgLayer::ID_BTN_CLOSE);
        } else {
            m_dialog.m_hWnd->widget->close();
        }
        ASSERT_TRUE(RunEventLoopUntil([&] { return !m_process.exitCodes.empty(); }));
        EXPECT_EQ(m_process.exitCodes, std::vector<UINT>{0});
        EXPECT_EQ(m_dialog.m_hWnd, nullptr);
    }
}

// Without its pictures the program cannot show its start: the player is told
// and the message loop ends with 1.
TEST_F(StartupDialogTest, AMissingPictureEndsTheMessageLoopWithOne) {
    UnloadPictures();
    QTimer::singleShot(0, [&] { m_dialog.Create(CVexlinDlg::IDD, &m_owner); });
    const int exitCode = QCoreApplication::exec();
    LoadPictures();
    EXPECT_EQ(exitCode, 1);
    ASSERT_EQ(m_boxes.calls.size(), 1u);
    EXPECT_EQ(m_boxes.calls[0].text, "启动界面图像装载失败!");
    EXPECT_EQ(m_boxes.calls[0].type, MB_OK);
    EXPECT_EQ(m_dialog.m_dlgLayer.m_hWnd, nullptr);
}

// Without its pictures the start-up tells the player in a box, during which
// the game manager closes the game and the start-up dialog with it: nothing
// of either is touched once the box returns (AddressSanitizer tells).
class StartupWithoutPicturesTest : public GameWindowTestBase {};

TEST_F(StartupWithoutPicturesTest, TheGameClosedWhileThePlayerIsToldIsNotTouchedAgain) {
    UnloadPictures();
    m_boxes.whileShown = [&] {
        m_game->PostMessage(CWndGame::WM_MANAGER_CLOSE);
        RunEventLoopUntil([&] { return !GameAlive(); });
    };
    QTimer::singleShot(0, [] { PostNotification(NT_START_UP); });
    const int exitCode = QCoreApplication::exec();
    LoadPictures();
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(GameAlive());
    ASSERT_EQ(m_boxes.calls.size(), 1u);
    EXPECT_EQ(m_boxes.calls[0].text, "启动界面图像装载失败!");
}

}  // namespace
