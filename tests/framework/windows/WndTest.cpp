/*
 * Exercises the window layer through RecordingWnd, whose message-map handlers each append a line
 * to its journal, so a test drives a window by sending, posting or simulating input and then
 * compares the journal with what should have reached it. The tests cover dispatch by message and
 * by command id, posting across threads, PreTranslateMessage on ancestors, geometry and style
 * state, timers, destruction, capture, mouse tracking, owners and window classes. Posted messages
 * and timers need the event loop, which PumpUntil runs; SendMessage and simulated Qt input are
 * checked right after the call.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "framework/windows/Wnd.h"
#include "support/FrameworkInternals.h"

namespace {

// An app-defined message mapped through RawMessageEntry, so OnPing gets the raw wParam; tests use
// that value to number their posts.
constexpr UINT WM_APP_PING = WM_USER + 7;

// Runs the event loop until `done` holds or five seconds pass.
template <class Predicate>
bool PumpUntil(Predicate done) {
    // Each round processes events for at most 10 ms, so the clock is checked often; done is tested
    // once more after the loop, so a condition met just as the five seconds run out still counts.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// A window that writes down the messages its handlers see.
class RecordingWnd : public CWnd {
public:
    // One line per handled message in arrival order, such as create title or key 65.
    std::vector<std::string> journal;
    // The wParam of each WM_APP_PING, in arrival order.
    std::vector<WPARAM> pings;
    // Width and height from the last WM_SIZE.
    CSize lastSize;
    // Key code whose WM_KEYDOWN PreTranslateMessage stops before dispatch.
    UINT swallowKey = 0;

    // The default rectangle puts the window at (10,20) with a 200 by 100 size; without WS_VISIBLE
    // it stays hidden until ShowWindow.
    BOOL CreateTopLevel(CRect rect = CRect(10, 20, 210, 120)) {
        return CreateEx(0, "RecordingWnd", "title", WS_OVERLAPPEDWINDOW, rect, nullptr, 0);
    }
    BOOL CreateChild(CWnd* parent, UINT id) {
        // Children sit at (5,6) in their parent's client area, 50 by 30, and carry WS_VISIBLE,
        // though they show only once the parent does.
        return Create("RecordingWnd", "", WS_CHILD | WS_VISIBLE, CRect(5, 6, 55, 36), parent, id);
    }

    BOOL PreTranslateMessage(MSG* msg) override {
        // Returning TRUE ends the message here, so no handler of the target sees it; anything else
        // goes on to the base class.
        if (msg->message == WM_KEYDOWN && msg->wParam == swallowKey) {
            journal.push_back("swallowed");
            return TRUE;
        }
        return CWnd::PreTranslateMessage(msg);
    }

protected:

    int OnCreate(CREATESTRUCT* cs) {
        // The title comes in the creation data, so a child created with an empty title logs create
        // followed by a space.
        journal.push_back("create " + cs->lpszName);
        return CWnd::OnCreate(cs);
    }
    // Logs the control id, which GetDlgCtrlID still answers while WM_DESTROY is handled.
    void OnDestroy() { journal.push_back("destroy " + std::to_string(GetDlgCtrlID())); }
    void OnSize(UINT, int cx, int cy) { lastSize = CSize(cx, cy); }
    void OnShowWindow(BOOL show, UINT) { journal.push_back(show ? "show" : "hide"); }
    void OnTimer(UINT_PTR id) {
        journal.push_back("timer " + std::to_string(id));
        KillTimer(id);  // a one-shot timer stops itself from inside its own tick
    }
    void OnKeyDown(UINT key, UINT, UINT) { journal.push_back("key " + std::to_string(key)); }
    void OnLButtonDown(UINT, CPoint point) {
        journal.push_back("down " + std::to_string(point.x) + "," + std::to_string(point.y));
    }
    LRESULT OnPing(WPARAM wParam, LPARAM) {
        pings.push_back(wParam);
        return 0;
    }
    void OnExit() { journal.push_back("exit"); }

    DECLARE_MESSAGE_MAP();
};

BEGIN_MESSAGE_MAP(RecordingWnd, CWnd)
    MessageEntry<WM_CREATE>(&RecordingWnd::OnCreate),
    MessageEntry<WM_DESTROY>(&RecordingWnd::OnDestroy),
    MessageEntry<WM_SIZE>(&RecordingWnd::OnSize),
    MessageEntry<WM_SHOWWINDOW>(&RecordingWnd::OnShowWindow),
    MessageEntry<WM_TIMER>(&RecordingWnd::OnTimer),
    MessageEntry<WM_KEYDOWN>(&RecordingWnd::OnKeyDown),
    MessageEntry<WM_LBUTTONDOWN>(&RecordingWnd::OnLButtonDown),
    RawMessageEntry(WM_APP_PING, &RecordingWnd::OnPing),
    CommandEntry(104, &RecordingWnd::OnExit),
END_MESSAGE_MAP()

using Journal = std::vector<std::string>;

// Dispatch through the message map.
TEST(WndMessages, CreationSendsWmCreateWithTheCreationData) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateTopLevel());
    EXPECT_EQ(wnd.journal, (Journal{"create title"}));
    EXPECT_EQ(wnd.GetWindowText(), "title");
    EXPECT_EQ(wnd.GetStyle() & WS_VISIBLE, 0u);
}

TEST(WndMessages, CommandsReachTheirHandlerByIdOnly) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateTopLevel());
    // Id 105 has no CommandEntry, so that command reaches no handler and leaves no line.
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(104, BN_CLICKED), 0);
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(105, BN_CLICKED), 0);
    EXPECT_EQ(wnd.journal, (Journal{"create title", "exit"}));
}

TEST(WndMessages, UnhandledMessagesGetTheDefaultHandling) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateTopLevel());
    // No handler maps WM_NCHITTEST here, so the default handling answers HTCLIENT for this point.
    EXPECT_EQ(wnd.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(20, 30)), HTCLIENT);
    wnd.SetWindowText("Tidewake");
    EXPECT_EQ(wnd.GetWindowText(), "Tidewake");
    wnd.SendMessage(WM_CLOSE);  // the default closing destroys the window
    EXPECT_EQ(wnd.m_hWnd, nullptr);
}

// Messages posted from another thread arrive on the UI thread, in order.
TEST(WndMessages, PostedMessagesArriveInOrderFromAnyThread) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateTopLevel());
    std::thread worker([&] {
        // The worker is joined before pumping, so all 100 are queued before any is delivered; the
        // loop below then shows the queue kept their order.
        for (WPARAM i = 0; i < 100; ++i) wnd.PostMessage(WM_APP_PING, i);
    });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return wnd.pings.size() == 100; }));
    for (WPARAM i = 0; i < 100; ++i) EXPECT_EQ(wnd.pings[i], i);
}

TEST(WndMessages, MessagesPostedToADestroyedWindowAreDropped) {
    RecordingWnd other;
    ASSERT_TRUE(other.CreateTopLevel());
    {
        RecordingWnd wnd;
        ASSERT_TRUE(wnd.CreateTopLevel());
        // This ping is still queued when wnd is destroyed at the end of the block; the ping to
        // other is posted after it, so once that one arrives the earlier one has been passed over
        // without reaching any handler.
        wnd.PostMessage(WM_APP_PING, 1);
    }
    other.PostMessage(WM_APP_PING, 2);
    ASSERT_TRUE(PumpUntil([&] { return !other.pings.empty(); }));
    EXPECT_EQ(other.pings, (std::vector<WPARAM>{2}));
}

// Key and mouse messages pass PreTranslateMessage of the target and its ancestors.
TEST(WndInput, AParentsPreTranslateMessageSwallowsAChildsKey) {
    RecordingWnd parent;
    RecordingWnd child;
    ASSERT_TRUE(parent.CreateTopLevel());
    ASSERT_TRUE(child.CreateChild(&parent, 7));
    // Set after creation, so the create line is untouched; F5 pressed on the child is stopped by
    // the parent, while A passes and reaches the child's OnKeyDown as 65.
    parent.swallowKey = VK_F5;
    parent.ShowWindow(SW_SHOW);
    QTest::keyClick(child.m_hWnd->widget, Qt::Key_F5);
    QTest::keyClick(child.m_hWnd->widget, Qt::Key_A);
    EXPECT_EQ(parent.journal, (Journal{"create title", "show", "swallowed"}));
    EXPECT_EQ(child.journal, (Journal{"create ", "show", "key 65"}));
}

TEST(WndInput, AClientPressArrivesInClientCoordinates) {
    RecordingWnd parent;
    RecordingWnd child;
    ASSERT_TRUE(parent.CreateTopLevel());
    ASSERT_TRUE(child.CreateChild(&parent, 7));
    parent.ShowWindow(SW_SHOW);
    // The press is given in the child widget's own coordinates and logged unchanged, not offset by
    // the child's (5,6) place in its parent.
    QTest::mousePress(child.m_hWnd->widget, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
    EXPECT_EQ(child.journal.back(), "down 3,4");
}

// Window state the system reads is the framework's own.
TEST(WndState, SetWindowPosMovesResizesAndReportsTheNewSize) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateTopLevel());
    // SWP_NOMOVE keeps the origin at (10,20), so the rectangle runs to 10+640 = 650 and 20+480 =
    // 500; the client rectangle keeps the full 640 by 480, so no frame is taken off it.
    wnd.SetWindowPos(nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(wnd.lastSize, CSize(640, 480));
    CRect rect;
    wnd.GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(10, 20, 650, 500));
    wnd.GetClientRect(&rect);
    EXPECT_EQ(rect, CRect(0, 0, 640, 480));
}

TEST(WndState, ChildRectanglesConvertBetweenClientAndScreen) {
    RecordingWnd parent;
    RecordingWnd child;
    ASSERT_TRUE(parent.CreateTopLevel());
    ASSERT_TRUE(child.CreateChild(&parent, 7));
    CRect rect;
    child.GetWindowRect(&rect);
    // The child's (5,6,55,36) offset by the parent's origin (10,20) gives (15,26,65,56); the point
    // (1,2) becomes (16,28) on screen and (6,8) in the parent, which is (1,2) plus the child's
    // offset.
    EXPECT_EQ(rect, CRect(15, 26, 65, 56));
    CPoint point(1, 2);
    child.ClientToScreen(&point);
    EXPECT_EQ(point, CPoint(16, 28));
    parent.ScreenToClient(&point);
    EXPECT_EQ(point, CPoint(6, 8));
    EXPECT_EQ(parent.GetDlgItem(7), &child);
}

TEST(WndState, ShowCommandsSetVisibleZoomedAndIconic) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateTopLevel());
    // SW_SHOWMAXIMIZED shows and maximizes at once; SW_RESTORE on a window already visible sends
    // no second WM_SHOWWINDOW, so the journal holds one show and one hide.
    wnd.ShowWindow(SW_SHOWMAXIMIZED);
    EXPECT_TRUE(wnd.IsWindowVisible());
    EXPECT_TRUE(wnd.IsZoomed());
    wnd.ShowWindow(SW_RESTORE);
    EXPECT_FALSE(wnd.IsZoomed());
    wnd.ShowWindow(SW_HIDE);
    EXPECT_FALSE(wnd.IsWindowVisible());
    EXPECT_EQ(wnd.journal, (Journal{"create title", "show", "hide"}));
}

TEST(WndState, AChildIsVisibleOnlyWhileItsParentIs) {
    RecordingWnd parent;
    RecordingWnd child;
    ASSERT_TRUE(parent.CreateTopLevel());
    ASSERT_TRUE(child.CreateChild(&parent, 7));
    // WS_VISIBLE is in the child's style, yet IsWindowVisible answers false while the parent is
    // hidden.
    EXPECT_FALSE(child.IsWindowVisible());
    parent.ShowWindow(SW_SHOW);
    EXPECT_TRUE(child.IsWindowVisible());
}

TEST(WndState, ADisabledWindowTakesNoInput) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateTopLevel());
    EXPECT_FALSE(wnd.EnableWindow(FALSE));  // answers whether it was disabled before
    EXPECT_FALSE(wnd.IsWindowEnabled());
    // Disabling both sets WS_DISABLED in the style and disables the Qt widget, which then gets no
    // input from Qt.
    EXPECT_NE(wnd.GetStyle() & WS_DISABLED, 0u);
    EXPECT_FALSE(wnd.m_hWnd->widget->isEnabled());
    // TRUE now, since the window was disabled before this call.
    EXPECT_TRUE(wnd.EnableWindow(TRUE));
    EXPECT_TRUE(wnd.IsWindowEnabled());
}

TEST(WndState, StylesAreModifiedBitByBit) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateTopLevel());
    // The first argument clears bits and the second sets them; only the caption and thick frame
    // bits leave WS_OVERLAPPEDWINDOW.
    wnd.ModifyStyle(WS_CAPTION | WS_THICKFRAME, 0);
    EXPECT_EQ(wnd.GetStyle(), WS_OVERLAPPEDWINDOW & ~(WS_CAPTION | WS_THICKFRAME));
    // The window was created with no extended style, so the layered bit alone makes up the
    // extended style afterwards.
    wnd.ModifyStyleEx(0, WS_EX_LAYERED);
    EXPECT_EQ(wnd.GetExStyle(), WS_EX_LAYERED);
}

// Timers and destruction.
TEST(WndLifetime, ATimerTicksAndMayKillItselfInItsTick) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateTopLevel());
    // Timer 100 fires every 10 ms; the journal reaches two lines at the first tick, and the extra
    // 50 ms leaves room for several more ticks had OnTimer not killed it.
    wnd.SetTimer(100, 10);
    ASSERT_TRUE(PumpUntil([&] { return wnd.journal.size() == 2; }));
    QTest::qWait(50);
    EXPECT_EQ(wnd.journal, (Journal{"create title", "timer 100"}));
}

TEST(WndLifetime, DestroyingAParentDestroysItsChildren) {
    RecordingWnd parent;
    RecordingWnd child;
    ASSERT_TRUE(parent.CreateTopLevel());
    ASSERT_TRUE(child.CreateChild(&parent, 7));
    // The handle is saved first because destroying the parent clears child.m_hWnd; FromHandle then
    // answers null, so the handle no longer maps to any window.
    HWND childHandle = child.m_hWnd;
    parent.DestroyWindow();
    EXPECT_EQ(child.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandle(childHandle), nullptr);
    EXPECT_EQ(child.journal.back(), "destroy 7");
}

}  // namespace

namespace {

// Answers HTCAPTION everywhere, as a window dragged by its background does.
class CaptionWnd : public RecordingWnd {
protected:
    // Every point hit-tests as caption, whatever its place.
    LRESULT OnNcHitTest(CPoint) { return HTCAPTION; }
    void OnMouseLeave() { journal.push_back("leave"); }

    DECLARE_MESSAGE_MAP();
};

BEGIN_MESSAGE_MAP(CaptionWnd, RecordingWnd)
    MessageEntry<WM_NCHITTEST>(&CaptionWnd::OnNcHitTest),
    MessageEntry<WM_MOUSELEAVE>(&CaptionWnd::OnMouseLeave),
END_MESSAGE_MAP()

TEST(WndInput, ACaptionPressIsNoClientMessageUnlessTheWindowHasCapture) {
    CaptionWnd wnd;
    ASSERT_TRUE(wnd.CreateTopLevel());
    wnd.ShowWindow(SW_SHOW);
    // Without capture the press lands on the caption, so no client WM_LBUTTONDOWN is logged and
    // the last line is still show.
    QTest::mousePress(wnd.m_hWnd->widget, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
    EXPECT_EQ(wnd.journal.back(), "show");
    // With capture the same press reaches the window as a client press at (3,4).
    wnd.SetCapture();
    EXPECT_EQ(CWnd::GetCapture(), &wnd);
    QTest::mousePress(wnd.m_hWnd->widget, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
    EXPECT_EQ(wnd.journal.back(), "down 3,4");
    ReleaseCapture();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST(WndInput, MouseLeaveComesOncePerTrackingRequest) {
    CaptionWnd wnd;
    ASSERT_TRUE(wnd.CreateTopLevel());
    // A leave before any tracking request is not reported.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(wnd.m_hWnd->widget, &leave);
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = wnd.m_hWnd;
    ASSERT_TRUE(TrackMouseEvent(&track));
    // Two leaves after one request give one WM_MOUSELEAVE: the first leave uses the request up.
    QCoreApplication::sendEvent(wnd.m_hWnd->widget, &leave);
    QCoreApplication::sendEvent(wnd.m_hWnd->widget, &leave);
    EXPECT_EQ(std::count(wnd.journal.begin(), wnd.journal.end(), "leave"), 1);
}

TEST(WndState, DroppingTheOwnerMakesAnIndependentWindow) {
    RecordingWnd owner;
    RecordingWnd owned;
    ASSERT_TRUE(owner.CreateTopLevel());
    // A popup created with &owner as its parent is owned by it, and GetParent answers the owner.
    ASSERT_TRUE(owned.CreateEx(0, "RecordingWnd", "owned", WS_POPUP, CRect(30, 40, 80, 90), &owner, 0));
    EXPECT_EQ(owned.GetParent(), &owner);
    // Setting GWL_HWNDPARENT to 0 returns the former owner's handle and detaches the Qt widget
    // from any parent, while the window keeps its screen rectangle.
    EXPECT_EQ(owned.SetWindowLong(GWL_HWNDPARENT, 0), reinterpret_cast<LONG_PTR>(owner.m_hWnd));
    EXPECT_EQ(owned.GetParent(), nullptr);
    EXPECT_EQ(owned.m_hWnd->widget->parentWidget(), nullptr);
    CRect rect;
    owned.GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(30, 40, 80, 90));
}

TEST(WndState, IsChildAnswersForDescendantsOnly) {
    RecordingWnd parent;
    RecordingWnd child;
    RecordingWnd grandchild;
    ASSERT_TRUE(parent.CreateTopLevel());
    ASSERT_TRUE(child.CreateChild(&parent, 1));
    ASSERT_TRUE(grandchild.CreateChild(&child, 2));
    // IsChild looks more than one level down, and never answers true for an ancestor.
    EXPECT_TRUE(parent.IsChild(&grandchild));
    EXPECT_FALSE(child.IsChild(&parent));
}

}  // namespace

namespace {

TEST(WndClasses, ARegisteredClassGivesItsWindowsItsStyle) {
    WNDCLASS windowClass;
    windowClass.style = CS_SAVEBITS;
    // The name ends in the process id, so it differs from run to run.
    windowClass.lpszClassName = "VexlinGameWndClass_XC" + std::to_string(QCoreApplication::applicationPid());
    ASSERT_TRUE(AfxRegisterClass(&windowClass));
    EXPECT_TRUE(AfxRegisterClass(&windowClass));  // again: already there
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, windowClass.lpszClassName, "Tidewake", WS_OVERLAPPEDWINDOW,
                             CRect(0, 100, 0, 200), nullptr, 0));
    // The class style given at registration is what windows of that class report.
    EXPECT_EQ(GetClassLong(wnd.m_hWnd, GCL_STYLE), static_cast<LONG_PTR>(CS_SAVEBITS));
    // SetClassLong returns the style it replaces; the 0x0B read back is the three bits just set,
    // combined.
    EXPECT_EQ(SetClassLong(wnd.m_hWnd, GCL_STYLE, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS),
              static_cast<LONG_PTR>(CS_SAVEBITS));
    EXPECT_EQ(GetClassLong(wnd.m_hWnd, GCL_STYLE), 0x0B);
    WNDCLASS unnamed;
    EXPECT_FALSE(AfxRegisterClass(&unnamed));
}

}  // namespace
