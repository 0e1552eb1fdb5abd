/*
 * A borderless panel that does its own moving and resizing. OnCreate strips caption, border and
 * frame, keeping 5-pixel resize zones when a thick frame was asked for. HitTestBorder sorts a
 * point into edge and corner zones. OnNcHitTest reports the interior as caption, so dragging
 * anywhere moves the window, and OnSetCursor shows sizing cursors over the zones. A press in a
 * zone captures the mouse, OnMouseMove moves that edge, and OnLButtonUp ends the drag.
 * PostNcDestroy deletes the object, so a panel must be created with new.
 */
#include "skin/SkinFlatPanel.h"

#include "framework/platform/Platform.h"

namespace {

// Applied to all four sides only when the create style has WS_THICKFRAME.
constexpr int kThickFrameBorder = 5;

// The edge a press on a border zone drags.
int EdgeOf(LRESULT hit) {
    switch (hit) {
        case HTLEFT:
            return CSkinFlatPanel::kLeft;
        case HTRIGHT:
            return CSkinFlatPanel::kRight;
        case HTTOP:
            return CSkinFlatPanel::kTop;
        case HTTOPLEFT:
            return CSkinFlatPanel::kTopLeft;
        case HTTOPRIGHT:
            return CSkinFlatPanel::kTopRight;
        case HTBOTTOM:
            return CSkinFlatPanel::kBottom;
        case HTBOTTOMLEFT:
            return CSkinFlatPanel::kBottomLeft;
        case HTBOTTOMRIGHT:
            return CSkinFlatPanel::kBottomRight;
        default:
            return CSkinFlatPanel::kNone;
    }
}

UINT CursorOf(LRESULT hit) {
    switch (hit) {
        case HTLEFT:
        case HTRIGHT:
            return IDC_SIZEWE;
        case HTTOP:
        case HTBOTTOM:
            return IDC_SIZENS;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
            return IDC_SIZENWSE;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
            return IDC_SIZENESW;
        default:
            return 0;
    }
}

}  // namespace

BEGIN_MESSAGE_MAP(CSkinFlatPanel, CWnd)
    MessageEntry<WM_CREATE>(&CSkinFlatPanel::OnCreate),
    MessageEntry<WM_ERASEBKGND>(&CSkinFlatPanel::OnEraseBkgnd),
    MessageEntry<WM_SHOWWINDOW>(&CSkinFlatPanel::OnShowWindow),
    MessageEntry<WM_SYSCOMMAND>(&CSkinFlatPanel::OnSysCommand),
    MessageEntry<WM_ACTIVATE>(&CSkinFlatPanel::OnActivate),
    MessageEntry<WM_MOUSEMOVE>(&CSkinFlatPanel::OnMouseMove),
    MessageEntry<WM_LBUTTONUP>(&CSkinFlatPanel::OnLButtonUp),
    MessageEntry<WM_LBUTTONDOWN>(&CSkinFlatPanel::OnLButtonDown),
    MessageEntry<WM_SETCURSOR>(&CSkinFlatPanel::OnSetCursor),
    MessageEntry<WM_NCHITTEST>(&CSkinFlatPanel::OnNcHitTest),
END_MESSAGE_MAP()

void CSkinFlatPanel::PostNcDestroy() { delete this; }

int CSkinFlatPanel::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    if ((cs->style & WS_THICKFRAME) != 0) {
        m_nBorderLeft = m_nBorderTop = m_nBorderRight = m_nBorderBottom = kThickFrameBorder;
    }
    // The styles are removed after the border widths have been read from the original create
    // style.
    ModifyStyle(WS_CAPTION, 0);
    ModifyStyle(WS_BORDER, 0);
    ModifyStyle(WS_THICKFRAME, 0);
    return 0;
}

BOOL CSkinFlatPanel::OnEraseBkgnd() { return TRUE; }

LRESULT CSkinFlatPanel::HitTestBorder(int x, int y, BOOL screen) {
    // A zoomed panel has no resize zones.
    if (IsZoomed()) return HTCLIENT;
    CPoint point(x, y);
    if (screen) ScreenToClient(&point);
    CRect r;
    GetClientRect(&r);
    // The left zone includes both ends, so with left 0 and border 5 the pixels 0 to 5 count. The
    // top and bottom zones are half-open.
    const bool inLeftZone = r.left <= point.x && point.x <= r.left + m_nBorderLeft;
    // Outside the right zone a top or bottom press is a plain edge; inside it, a corner. With a
    // client 200 wide and border 5, (197, 2) gives HTTOPRIGHT.
    const bool pastRightZone = point.x < r.right - m_nBorderRight || point.x > r.right;
    if (r.top <= point.y && point.y < r.top + m_nBorderTop) {
        if (inLeftZone) return HTTOPLEFT;
        return pastRightZone ? HTTOP : HTTOPRIGHT;
    }
    if (r.bottom - m_nBorderBottom <= point.y && point.y < r.bottom) {
        if (inLeftZone) return HTBOTTOMLEFT;
        return pastRightZone ? HTBOTTOM : HTBOTTOMRIGHT;
    }
    if (inLeftZone) return HTLEFT;
    if (r.right - m_nBorderRight <= point.x && point.x <= r.right) return HTRIGHT;
    return HTCLIENT;
}

LRESULT CSkinFlatPanel::OnNcHitTest(CPoint point) {
    // Zone points fall to default processing, so their presses arrive as WM_LBUTTONDOWN for
    // OnLButtonDown.
    if (HitTestBorder(point.x, point.y, TRUE) == HTCLIENT) return HTCAPTION;
    return Default();
}

BOOL CSkinFlatPanel::OnSetCursor(UINT, UINT) {
    CPoint point;
    GetCursorPos(&point);
    // Outside the zones, the arrow is set and default processing still runs.
    if (const UINT cursor = CursorOf(HitTestBorder(point.x, point.y, TRUE)); cursor != 0) {
        SetCursor(LoadCursor(nullptr, cursor));
        return TRUE;
    }
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    return static_cast<BOOL>(Default());
}

void CSkinFlatPanel::OnLButtonDown(UINT, CPoint point) {
    // The press point is already in client coordinates. Capture keeps moves arriving after the
    // mouse leaves the panel.
    const int edge = EdgeOf(HitTestBorder(point.x, point.y, FALSE));
    if (edge != kNone) {
        SetFocus();
        SetCapture();
        m_nSizingEdge = edge;
    }
    Default();
}

CRect CSkinFlatPanel::ClientRectInParent() const {
    CRect rect;
    GetClientRect(&rect);
    ClientToScreen(&rect);
    // A child is placed in its parent's client coordinates, a top-level panel in screen
    // coordinates. Without caption, border or frame, the client rectangle stands for the window's.
    if (CWnd* parent = (GetStyle() & WS_CHILD) != 0 ? GetParent() : nullptr) {
        parent->ScreenToClient(&rect);
    }
    return rect;
}

void CSkinFlatPanel::OnMouseMove(UINT, CPoint point) {
    if (m_nSizingEdge != kNone) {
        const CRect old = ClientRectInParent();
        ClientToScreen(&point);
        if (CWnd* parent = (GetStyle() & WS_CHILD) != 0 ? GetParent() : nullptr) {
            parent->ScreenToClient(&point);
        }
        CRect next = old;
        const int edge = m_nSizingEdge;
        // Each dragged edge takes the mouse's coordinate. A bottom-right drag to (300, 220) turns
        // (0, 0, 250, 200) into (0, 0, 300, 220).
        if (edge == kLeft || edge == kTopLeft || edge == kBottomLeft) next.left = point.x;
        if (edge == kTop || edge == kTopLeft || edge == kTopRight) next.top = point.y;
        if (edge == kRight || edge == kTopRight || edge == kBottomRight) next.right = point.x;
        if (edge == kBottom || edge == kBottomLeft || edge == kBottomRight) next.bottom = point.y;
        if (next != old) {
            SetWindowPos(nullptr, next.left, next.top, next.Width(), next.Height(),
                         SWP_FRAMECHANGED);
            // The panel is redrawn only when its rectangle really differs after the move.
            if (ClientRectInParent() != old) {
                RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            }
        }
    }
    Default();
}

void CSkinFlatPanel::OnLButtonUp(UINT, CPoint) {
    if (m_nSizingEdge != kNone) {
        m_nSizingEdge = kNone;
        ReleaseCapture();
    }
    Default();
}

// The work area's corner rather than the screen's: a panel at the top or the
// left of the desktop stays uncovered.
void CSkinFlatPanel::WorkAreaMaximize(CWnd* wnd) {
    CRect workArea;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &workArea, 0);
    // The width and height are the maximized size less two frame widths, for example 1936 − 2 × 8
    // = 1920.
    wnd->SetWindowPos(nullptr, workArea.left, workArea.top,
                      GetSystemMetrics(SM_CXMAXIMIZED) - 2 * GetSystemMetrics(SM_CXFRAME),
                      GetSystemMetrics(SM_CYMAXIMIZED) - 2 * GetSystemMetrics(SM_CYFRAME),
                      SWP_FRAMECHANGED);
}

void CSkinFlatPanel::OnShowWindow(BOOL, UINT) {
    Default();
    // Sends a frame-change notice after showing, with position and size unchanged.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
}

void CSkinFlatPanel::OnSysCommand(UINT id, LPARAM) {
    Default();
    // The low four bits of a system command belong to the system, so they are masked off. This
    // runs after Default, so it replaces the system's maximized placement.
    if (id != SC_CLOSE && !IsIconic() && (id & 0xFFF0) == SC_MAXIMIZE) WorkAreaMaximize(this);
}

void CSkinFlatPanel::OnActivate(UINT state, HWND, BOOL) {
    Default();
    // A zoomed panel is placed on the work area again each time it is activated.
    if ((state == WA_ACTIVE || state == WA_CLICKACTIVE) && IsZoomed()) WorkAreaMaximize(this);
}
