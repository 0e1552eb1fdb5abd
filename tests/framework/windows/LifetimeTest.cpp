/*
 * Checks how window objects, their handles and their Qt widgets live and die together. Windows are
 * created with CreateEx or a template and handled through message maps. They end by DestroyWindow,
 * by WM_CLOSE, by the window manager or by deleting the object, and PostNcDestroy may delete the
 * object last. Handles are checked never to be reused, and messages, cursors and posts from other
 * threads are checked never to reach a destroyed window or its successor. A Journal records the
 * order of WM_DESTROY handlers and destructors.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/windows/Controls.h"
#include "framework/windows/Dialog.h"
#include "framework/windows/DialogTemplate.h"
#include "framework/windows/Wnd.h"
#include "support/FrameworkInternals.h"

namespace {

// Private message number for PingWnd, carried as a raw message so its wParam arrives unchanged.
constexpr UINT WM_APP_PING = WM_USER + 9;
// Command id of the panel's exit button, matched by the CommandEntry below.
constexpr UINT kExitButton = 104;
// Template id kept apart from 9001 and 9003 in the dialog tests.
constexpr UINT kJournalTemplate = 9002;

using Journal = std::vector<std::string>;

// Counts the pings it receives; a plain top-level window otherwise.
class PingWnd : public CWnd {
public:
    // A 40 x 30 popup with no parent, so every instance is a fresh top-level window.
    BOOL CreateTopLevel() {
        return CreateEx(0, "PingWnd", "", WS_POPUP, CRect(0, 0, 40, 30), nullptr, 0);
    }

    // wParam of each ping, in the order it was handled.
    std::vector<WPARAM> pings;

protected:
    LRESULT OnPing(WPARAM wParam, LPARAM) {
        pings.push_back(wParam);
        return 0;
    }

    DECLARE_MESSAGE_MAP();
};

BEGIN_MESSAGE_MAP(PingWnd, CWnd)
    RawMessageEntry(WM_APP_PING, &PingWnd::OnPing),
END_MESSAGE_MAP()

// A window of the heap that deletes itself once its window is gone, with a
// member exit button whose command destroys it, as the client's panels do.
// Its journal outlives it.
class SelfDeletingPanel : public CWnd {
public:
    // The journal is held by reference and must outlive the panel, which deletes itself.
    explicit SelfDeletingPanel(Journal& journal) : m_journal(journal) {}
    // Records the destructor, so a journal shows whether it ran before or after WM_DESTROY.
    ~SelfDeletingPanel() override { m_journal.push_back("destructor"); }

    BOOL CreateShown() {
        if (!CreateEx(0, "SelfDeletingPanel", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 120, 80),
                      nullptr, 0)) {
            return FALSE;
        }
        // The exit button is created only after the panel's own window exists, since it needs the
        // panel as parent.
        return m_exit.Create("Exit", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 30), this,
                             kExitButton);
    }
    QWidget* ExitWidget() const { return m_exit.m_hWnd->widget; }
    // Deleting here ends a heap object after its window is gone, so only new-allocated panels are
    // usable.
    void PostNcDestroy() override { delete this; }

protected:
    // Destroys the panel from inside its own button's command, which deletes the object while that
    // handler is still on the stack.
    void OnExit() { DestroyWindow(); }
    void OnDestroy() {
        // Reads the child button's text, so 'Exit' in the journal shows the child is still alive
        // when the parent's WM_DESTROY runs.
        m_journal.push_back("destroy, exit button " + m_exit.GetWindowText());
    }

private:
    Journal& m_journal;
    CButton m_exit;

    DECLARE_MESSAGE_MAP();
};

// One entry for the exit command and one for WM_DESTROY, so each road shows up in the journal.
BEGIN_MESSAGE_MAP(SelfDeletingPanel, CWnd)
    CommandEntry(kExitButton, &SelfDeletingPanel::OnExit),
    MessageEntry<WM_DESTROY>(&SelfDeletingPanel::OnDestroy),
END_MESSAGE_MAP()

const Journal kDestroyedThenDeleted{"destroy, exit button Exit", "destructor"};

// The three roads by which a panel ends itself from inside its own handlers.
TEST(WndLifetime, APanelDeletedInsideItsOwnHandlerIsNeverTouchedAgain) {
    // Each road takes the panel pointer and ends it by a different path.
    const struct {
        const char* name;
        void (*end)(SelfDeletingPanel* panel);
    } roads[] = {
        {"its exit button",
         [](SelfDeletingPanel* panel) {
             QTest::mouseClick(panel->ExitWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
         }},
        {"WM_CLOSE", [](SelfDeletingPanel* panel) { panel->SendMessage(WM_CLOSE); }},
        {"the window manager's close",
         [](SelfDeletingPanel* panel) { panel->m_hWnd->widget->close(); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        Journal journal;
        // A fresh journal and panel per road, so one road's entries never mix into another's.
        auto* panel = new SelfDeletingPanel(journal);
        ASSERT_TRUE(panel->CreateShown());
        road.end(panel);
        // Waits up to 5000 ms because the deletion may be left to the event loop; two entries
        // means both destroy and destructor ran.
        EXPECT_TRUE(QTest::qWaitFor([&] { return journal.size() == 2; }, 5000));
        EXPECT_EQ(journal, kDestroyedThenDeleted);
    }
}

// Deleting the object while its window stands destroys the window first,
// with the object's own handlers, and without deleting it a second time.
TEST(WndLifetime, DeletingAWindowObjectDestroysItsWindowWithItsOwnHandlers) {
    Journal journal;
    auto* panel = new SelfDeletingPanel(journal);
    ASSERT_TRUE(panel->CreateShown());
    // Kept to check after deletion that the handle no longer maps to any object.
    const HWND handle = panel->m_hWnd;
    delete panel;
    // The destructor body records first, then the window's destruction still dispatches WM_DESTROY
    // to this object's handler, which reads 'Exit'.
    EXPECT_EQ(journal, (Journal{"destructor", "destroy, exit button Exit"}));
    EXPECT_EQ(CWnd::FromHandle(handle), nullptr);
}

TEST(WndHandles, AMessageForADestroyedWindowNeverReachesTheNextWindow) {
    auto first = std::make_unique<PingWnd>();
    ASSERT_TRUE(first->CreateTopLevel());
    const HWND old = first->m_hWnd;
    // The ping is only queued, and reset then destroys the window before the queue is run.
    first->PostMessage(WM_APP_PING, 1);
    first.reset();
    PingWnd second;
    ASSERT_TRUE(second.CreateTopLevel());
    // A distinct handle for the second window, so a stale message addressed to the old handle
    // cannot match it.
    EXPECT_NE(second.m_hWnd, old);
    second.PostMessage(WM_APP_PING, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.pings.empty(); }, 5000));
    // Drains anything still queued after ping 2, so a late ping 1 would show up in the vector.
    QCoreApplication::processEvents();
    EXPECT_EQ(second.pings, (std::vector<WPARAM>{2}));
}

TEST(WndHandles, ADestroyedWindowsHandleNeverNamesAnotherWindow) {
    std::set<HWND> handles;
    // Each window is destroyed at the end of its iteration, so fifty create-destroy rounds test
    // reuse of freed handles.
    for (int i = 0; i < 50; ++i) {
        PingWnd wnd;
        ASSERT_TRUE(wnd.CreateTopLevel());
        EXPECT_TRUE(handles.insert(wnd.m_hWnd).second) << "handle given twice, window " << i;
    }
    // After all are gone, none of the fifty handles resolves to an object.
    for (HWND handle : handles) EXPECT_EQ(CWnd::FromHandle(handle), nullptr);
}

// The cursor target is the last window that handled a mouse message.
TEST(WndHandles, TheCursorOfADestroyedWindowIsNeverSetOnTheNextWindow) {
    auto first = std::make_unique<PingWnd>();
    ASSERT_TRUE(first->CreateTopLevel());
    first->ShowWindow(SW_SHOW);
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // A mouse move makes the first window the cursor target.
    QCoreApplication::sendEvent(first->m_hWnd->widget, &move);
    first.reset();
    PingWnd second;
    ASSERT_TRUE(second.CreateTopLevel());
    // With the old target destroyed, this cursor must not land on the new window, which keeps the
    // default arrow.
    SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
    EXPECT_EQ(second.m_hWnd->widget->cursor().shape(), Qt::ArrowCursor);
}

// Another thread posts while the UI thread destroys and re-creates the window.
TEST(WndThreads, PostingRacesWithNothingWhileTheWindowComesAndGoes) {
    PingWnd wnd;
    ASSERT_TRUE(wnd.CreateTopLevel());
    std::atomic<bool> stop = false;
    std::atomic<int> posted = 0;
    // Posts as fast as it can from another thread, counting only the posts that reported success.
    std::thread poster([&] {
        while (!stop) {
            if (wnd.PostMessage(WM_APP_PING, 1)) ++posted;
        }
    });
    // Twenty rounds of draining, destroying and re-creating, with the poster running the whole
    // time.
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::processEvents();
        wnd.DestroyWindow();
        ASSERT_TRUE(wnd.CreateTopLevel());
    }
    stop = true;
    poster.join();
    // What is still queued was posted to this window or to one destroyed before.
    wnd.PostMessage(WM_APP_PING, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wnd.pings.empty() && wnd.pings.back() == 2; }, 5000));
    // At most every successful post plus ping 2, never more, while posts to earlier windows may be
    // dropped, so the check is <= rather than ==.
    EXPECT_LE(static_cast<int>(wnd.pings.size()), posted + 1);
    const std::size_t received = wnd.pings.size();
    wnd.DestroyWindow();
    // With no window, this post must be dropped, so the count stays at what was received.
    wnd.PostMessage(WM_APP_PING, 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd.pings.size(), received);
}

// A window whose minimum tracking size is 300 x 200.
class MinimumSizeWnd : public CWnd {
protected:
    // Every request for limits answers a minimum track size of 300 x 200.
    void OnGetMinMaxInfo(MINMAXINFO* info) { info->ptMinTrackSize = CPoint(300, 200); }

    DECLARE_MESSAGE_MAP();
};

BEGIN_MESSAGE_MAP(MinimumSizeWnd, CWnd)
    MessageEntry<WM_GETMINMAXINFO>(&MinimumSizeWnd::OnGetMinMaxInfo),
END_MESSAGE_MAP()

// The window manager's resizing stops at the minimum; the window's own does not.
TEST(WndSize, TheWindowManagerCannotMakeAWindowSmallerThanItsMinimum) {
    MinimumSizeWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, "MinimumSizeWnd", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300),
                             nullptr, 0));
    CRect rect;
    // A resize from the Qt side is held to the minimum: width 100 becomes 300, height 250 stays
    // above 200.
    wnd.m_hWnd->widget->resize(100, 250);
    wnd.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(300, 250));
    // 350 x 220 is above both minimums and is taken as given.
    wnd.m_hWnd->widget->resize(350, 220);
    wnd.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(350, 220));
    // The window's own SetWindowPos ignores the minimum and gives 50 x 40.
    wnd.SetWindowPos(nullptr, 0, 0, 50, 40, SWP_NOMOVE);
    wnd.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(50, 40));
}

// Operations on an object without a window answer their neutral value.
TEST(WndWithoutWindow, OperationsDoNothingAndAnswerNeutrally) {
    CWnd wnd;
    // Prefilled with non-zero values so the check can tell a reset rect from one left untouched.
    CRect rect(1, 2, 3, 4);
    wnd.GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect());
    rect = CRect(1, 2, 3, 4);
    wnd.GetClientRect(&rect);
    EXPECT_EQ(rect, CRect());
    EXPECT_EQ(wnd.GetStyle(), 0u);
    EXPECT_EQ(wnd.GetExStyle(), 0u);
    EXPECT_FALSE(wnd.ModifyStyle(0, WS_VISIBLE));
    EXPECT_FALSE(wnd.ModifyStyleEx(0, WS_EX_LAYERED));
    EXPECT_EQ(wnd.GetDlgCtrlID(), 0u);
    EXPECT_EQ(wnd.GetDlgItem(1), nullptr);
    EXPECT_EQ(wnd.GetParent(), nullptr);
    EXPECT_FALSE(wnd.EnableWindow(FALSE));
    EXPECT_FALSE(wnd.IsWindowEnabled());
    EXPECT_FALSE(wnd.IsWindowVisible());
    EXPECT_FALSE(wnd.ShowWindow(SW_SHOW));
    EXPECT_FALSE(wnd.SetWindowPos(nullptr, 1, 2, 3, 4, 0));
    EXPECT_EQ(wnd.SetWindowLong(GWL_STYLE, WS_POPUP), 0);
    EXPECT_EQ(wnd.SetCapture(), nullptr);
    EXPECT_EQ(wnd.SetFocus(), nullptr);
    EXPECT_EQ(wnd.SetActiveWindow(), nullptr);
    EXPECT_FALSE(wnd.SetForegroundWindow());
    EXPECT_EQ(wnd.SetTimer(1, 10), 0u);
    EXPECT_FALSE(wnd.PostMessage(WM_APP_PING));
    EXPECT_EQ(wnd.SendMessage(WM_APP_PING), 0);
    EXPECT_FALSE(wnd.DestroyWindow());
    wnd.CenterWindow();
    wnd.BringWindowToTop();
    wnd.MoveWindow(1, 2, 3, 4);
    wnd.Invalidate();
    wnd.UpdateWindow();
    // Setting text without a window stores nothing, so the read back is empty.
    wnd.SetWindowText("x");
    EXPECT_EQ(wnd.GetWindowText(), "");
    EXPECT_EQ(wnd.m_hWnd, nullptr);
}

TEST(WndWithoutWindow, ASecondCreateIsRefusedAndOrphansNothing) {
    PingWnd wnd;
    ASSERT_TRUE(wnd.CreateTopLevel());
    const HWND first = wnd.m_hWnd;
    // A second create on an object that has a window fails and keeps the first handle, so no
    // window is left without an owner.
    EXPECT_FALSE(wnd.CreateTopLevel());
    EXPECT_EQ(wnd.m_hWnd, first);
}

// A dialog whose own WM_DESTROY handler reads its edit, bound by data exchange.
class JournalDialog : public CDialog {
public:
    explicit JournalDialog(Journal& journal) : m_journal(journal) {}

    CEdit m_edit;
    int initCount = 0;

    BOOL OnInitDialog() override {
        ++initCount;
        return CDialog::OnInitDialog();
    }
    // Binds edit 1004 only, without calling the base exchange.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, 1004, m_edit); }

protected:
    // Reads the edit in WM_DESTROY, so its text in the journal shows the bound edit is still alive
    // then.
    void OnDestroy() { m_journal.push_back("destroy, edit says " + m_edit.GetWindowText()); }

private:
    Journal& m_journal;

    DECLARE_MESSAGE_MAP();
};

BEGIN_MESSAGE_MAP(JournalDialog, CWnd)
    MessageEntry<WM_DESTROY>(&JournalDialog::OnDestroy),
END_MESSAGE_MAP()

class DialogLifetime : public ::testing::Test {
protected:
    void SetUp() override {
        // The template is not WS_VISIBLE, so these dialogs are created hidden.
        RegisterDialogTemplate({kJournalTemplate, WS_POPUP, 0, 100, 80, "Journal",
                                {{1004, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 60, 12},
                                 {1005, "BUTTON", "OK", WS_CHILD | WS_VISIBLE, 10, 30, 40, 14}}});
    }

    // The child windows of `dialog`'s window.
    static int ChildCount(const CDialog& dialog) {
        // Counts only direct child widgets, so any leftover controls from an earlier creation
        // would raise the count above 2.
        return static_cast<int>(dialog.m_hWnd->widget->findChildren<QWidget*>(
                                                          QString(), Qt::FindDirectChildrenOnly)
                                    .size());
    }

    // Shared by each test's dialog, and it outlives the dialog.
    Journal m_journal;
};

TEST_F(DialogLifetime, ADialogObjectDestroyedWithItsWindowRunsItsOwnHandlers) {
    {
        JournalDialog dialog(m_journal);
        ASSERT_TRUE(dialog.Create(kJournalTemplate));
        dialog.m_edit.SetWindowText("Ctrl + F1");
    }
    // The handler ran with the object's own edit and saw the text set before destruction.
    EXPECT_EQ(m_journal, (Journal{"destroy, edit says Ctrl + F1"}));
}

TEST_F(DialogLifetime, ADestroyedDialogIsCreatedAgainWithFreshControls) {
    JournalDialog dialog(m_journal);
    ASSERT_TRUE(dialog.Create(kJournalTemplate));
    ASSERT_TRUE(dialog.DestroyWindow());
    // Destroying the dialog also unbinds the member edit.
    EXPECT_EQ(dialog.m_edit.m_hWnd, nullptr);
    ASSERT_TRUE(dialog.Create(kJournalTemplate));
    // Re-creation runs OnInitDialog again and rebinds the edit, and the child count of 2 shows the
    // old controls are gone.
    EXPECT_EQ(dialog.initCount, 2);
    EXPECT_EQ(dialog.GetDlgItem(1004), &dialog.m_edit);
    EXPECT_EQ(ChildCount(dialog), 2);
}

TEST_F(DialogLifetime, CreatingADialogThatHasItsWindowIsRefused) {
    JournalDialog dialog(m_journal);
    ASSERT_TRUE(dialog.Create(kJournalTemplate));
    const HWND first = dialog.m_hWnd;
    // Creating again is refused: same handle, no second OnInitDialog, and no duplicate controls.
    EXPECT_FALSE(dialog.Create(kJournalTemplate));
    EXPECT_EQ(dialog.m_hWnd, first);
    EXPECT_EQ(dialog.initCount, 1);
    EXPECT_EQ(ChildCount(dialog), 2);
}

}  // namespace
