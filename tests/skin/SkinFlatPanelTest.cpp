/*
 * Tests CSkinFlatPanel, a frameless window that resizes and drags itself. HitTestBorder maps a
 * point to a border zone. WM_NCHITTEST answers caption for the inner background and client for the
 * borders, and a press in a border zone records m_nSizingEdge and captures the mouse. Later moves
 * then carry that edge until release. The fixture makes a 100 x 80 popup at (100, 100) with
 * borders of 2, and leaves deletion to the panel, which deletes itself when its window is
 * destroyed.
 */
#include "skin/SkinFlatPanel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>

#include "framework/platform/Platform.h"
#include "support/FrameworkInternals.h"

namespace {

// Records its own deletion: a panel deletes itself when its window goes.
class TestPanel : public CSkinFlatPanel {
public:
    // Null when the test does not watch for the deletion.
    explicit TestPanel(bool* deleted = nullptr) : m_deleted(deleted) {}
    ~TestPanel() override {
        if (m_deleted != nullptr) *m_deleted = true;
    }

    BOOL Create(DWORD style, const CRect& rect) {
        return CreateEx(0, "TestPanel", "", style, rect, nullptr, 0);
    }

private:
    bool* m_deleted;
};

// Owns a heap panel through its window's life.
class SkinFlatPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_panel = new TestPanel();
        ASSERT_TRUE(m_panel->Create(WS_POPUP, CRect(100, 100, 200, 180)));
        // Set after Create because a WS_POPUP panel starts with borders of 0.
        m_panel->m_nBorderLeft = m_panel->m_nBorderTop = m_panel->m_nBorderRight =
            m_panel->m_nBorderBottom = 2;
    }
    void TearDown() override {
        // DestroyWindow alone frees the panel, so the fixture never deletes it.
        if (m_panel != nullptr) m_panel->DestroyWindow();
    }

    TestPanel* m_panel = nullptr;
};

struct HitCase {
    int x;
    int y;
    LRESULT expected;
};

// Client 100 x 80, borders 2: the left zone has 3 columns, the others 2.
TEST_F(SkinFlatPanelTest, HitTestBorderZones) {
    // The cases pin each zone's inclusive edges: x 0 to 2 is left, 98 to 100 is right, y 0 to 1 is
    // top and 78 to 79 is bottom. Corners are where two zones meet, and points past the edge, such
    // as (101, 0) or (40, 80), give top or client.
    const HitCase cases[] = {
        {0, 40, HTLEFT},       {2, 40, HTLEFT},         {3, 40, HTCLIENT},
        {98, 40, HTRIGHT},     {100, 40, HTRIGHT},      {97, 40, HTCLIENT},
        {40, 0, HTTOP},        {40, 1, HTTOP},          {40, 2, HTCLIENT},
        {40, 78, HTBOTTOM},    {40, 79, HTBOTTOM},      {40, 77, HTCLIENT},
        {0, 0, HTTOPLEFT},     {2, 1, HTTOPLEFT},       {99, 0, HTTOPRIGHT},
        {97, 0, HTTOP},        {101, 0, HTTOP},         {0, 79, HTBOTTOMLEFT},
        {98, 79, HTBOTTOMRIGHT}, {40, 80, HTCLIENT},
    };
    for (const HitCase& c : cases) {
        EXPECT_EQ(m_panel->HitTestBorder(c.x, c.y, FALSE), c.expected) << c.x << "," << c.y;
    }
    // the same point in screen coordinates
    EXPECT_EQ(m_panel->HitTestBorder(102, 140, TRUE), HTLEFT);
}

TEST_F(SkinFlatPanelTest, TheBackgroundDragsTheWindowAndTheBordersResizeIt) {
    // Screen (150, 140) is client (50, 40), the inner background, so it drags. Screen (100, 140)
    // is client (0, 40), a border, which answers HTCLIENT so the panel's own mouse handlers get
    // the press.
    EXPECT_EQ(m_panel->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(150, 140)), HTCAPTION);
    EXPECT_EQ(m_panel->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(100, 140)), HTCLIENT);
}

TEST_F(SkinFlatPanelTest, AMaximisedPanelIsAllCaption) {
    m_panel->ShowWindow(SW_SHOWMAXIMIZED);
    // A maximised panel has no border zones, and every point answers HTCAPTION.
    EXPECT_EQ(m_panel->HitTestBorder(0, 0, FALSE), HTCLIENT);
    EXPECT_EQ(m_panel->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(100, 100)), HTCAPTION);
}

TEST_F(SkinFlatPanelTest, DraggingABorderResizesEdgeByEdgeUntilRelease) {
    m_panel->SendMessage(WM_LBUTTONDOWN, 1, MAKELPARAM(99, 40));  // right zone
    EXPECT_EQ(m_panel->m_nSizingEdge, CSkinFlatPanel::kRight);
    EXPECT_EQ(CWnd::GetCapture(), m_panel);
    // The right edge follows the pointer to 100 + 150 = 250 on screen; the pointer's vertical move
    // changes nothing for a right-edge resize.
    m_panel->SendMessage(WM_MOUSEMOVE, 1, MAKELPARAM(150, 60));
    CRect rect;
    m_panel->GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(100, 100, 250, 180));
    m_panel->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(150, 60));
    EXPECT_EQ(m_panel->m_nSizingEdge, CSkinFlatPanel::kNone);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // Once the button is released, further moves no longer resize.
    m_panel->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    m_panel->GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(100, 100, 250, 180));
}

TEST_F(SkinFlatPanelTest, ACornerMovesBothOfItsEdges) {
    m_panel->SendMessage(WM_LBUTTONDOWN, 1, MAKELPARAM(1, 79));  // bottom-left
    EXPECT_EQ(m_panel->m_nSizingEdge, CSkinFlatPanel::kBottomLeft);
    // From the bottom-left zone, client x -20 moves the left edge to 100 - 20 = 80 and client y 90
    // moves the bottom to 100 + 90 = 190. The top and right edges stay.
    m_panel->SendMessage(WM_MOUSEMOVE, 1, MAKELPARAM(-20, 90));
    CRect rect;
    m_panel->GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(80, 100, 200, 190));
}

TEST_F(SkinFlatPanelTest, APressInsideTheClientAreaStartsNoResize) {
    m_panel->SendMessage(WM_LBUTTONDOWN, 1, MAKELPARAM(50, 40));
    EXPECT_EQ(m_panel->m_nSizingEdge, CSkinFlatPanel::kNone);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

// The pointer moves from a border zone onto the background, which drags.
TEST_F(SkinFlatPanelTest, TheResizeCursorGoesOnceThePointerLeavesTheBorder) {
    m_panel->ShowWindow(SW_SHOW);
    QWidget* widget = m_panel->m_hWnd->widget;
    const struct {
        QPoint local;
        Qt::CursorShape shape;
    } moves[] = {{{1, 40}, Qt::SizeHorCursor}, {{50, 40}, Qt::ArrowCursor},
                 {{50, 0}, Qt::SizeVerCursor}, {{50, 41}, Qt::ArrowCursor}};
    for (const auto& move : moves) {
        const QPoint global = move.local + QPoint(100, 100);
        // The real pointer is moved too, so it agrees with the event's global point.
        QCursor::setPos(global);
        QMouseEvent event(QEvent::MouseMove, move.local, global, Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
        // Leaving a border zone must bring back the arrow rather than keep the last resize shape.
        EXPECT_EQ(widget->cursor().shape(), move.shape) << move.local.x() << "," << move.local.y();
    }
}

TEST_F(SkinFlatPanelTest, WorkAreaMaximizeFillsTheWorkArea) {
    CSkinFlatPanel::WorkAreaMaximize(m_panel);
    CRect rect;
    m_panel->GetWindowRect(&rect);
    EXPECT_EQ(rect.TopLeft(), CPoint(0, 0));
    // Fills the work area from (0, 0), less one system frame on each side.
    EXPECT_EQ(rect.Width(), GetSystemMetrics(SM_CXMAXIMIZED) - 2 * GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(rect.Height(), GetSystemMetrics(SM_CYMAXIMIZED) - 2 * GetSystemMetrics(SM_CYFRAME));
}

TEST_F(SkinFlatPanelTest, AMaximiseCommandMaximisesToTheWorkArea) {
    // A maximise command takes the same work-area placement, and the window reports itself zoomed.
    m_panel->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    EXPECT_TRUE(m_panel->IsZoomed());
    CRect rect;
    m_panel->GetWindowRect(&rect);
    EXPECT_EQ(rect.TopLeft(), CPoint(0, 0));
    EXPECT_EQ(rect.Width(), GetSystemMetrics(SM_CXMAXIMIZED) - 2 * GetSystemMetrics(SM_CXFRAME));
}

TEST(SkinFlatPanelCreate, AThickFrameGivesFivePixelBordersAndNoSystemFrame) {
    auto* panel = new TestPanel();
    ASSERT_TRUE(panel->Create(WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200)));
    EXPECT_EQ(panel->m_nBorderLeft, 5);
    EXPECT_EQ(panel->m_nBorderBottom, 5);
    // A thick-frame style gives border zones of 5 and strips the system caption, border and thick
    // frame.
    EXPECT_EQ(panel->GetStyle() & (WS_CAPTION | WS_BORDER | WS_THICKFRAME), 0u);
    panel->DestroyWindow();
}

TEST(SkinFlatPanelCreate, APanelDeletesItselfWhenItsWindowGoes) {
    bool deleted = false;
    auto* panel = new TestPanel(&deleted);
    ASSERT_TRUE(panel->Create(WS_POPUP, CRect(0, 0, 30, 20)));
    EXPECT_EQ(panel->m_nBorderLeft, 0);
    panel->DestroyWindow();
    // DestroyWindow alone ran the destructor; nothing here deletes the panel.
    EXPECT_TRUE(deleted);
}

}  // namespace
