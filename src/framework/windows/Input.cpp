/*
 * Maps mouse capture, focus, activation and cursor calls onto the Qt widgets behind window
 * handles. g_capture holds the window that grabbed the mouse and is read only through
 * CaptureWindow, which ignores a window no longer live. g_cursorTarget, set by SetCursorTarget, is
 * the widget whose cursor SetCursor changes. A cursor handle carries its IDC_ id in its pointer
 * value, and ShapeOf turns that id into a Qt shape.
 */
#include <QApplication>
#include <QCursor>

#include "framework/windows/detail/WindowHandle.h"

namespace {

HWND g_capture = nullptr;
HWND g_cursorTarget = nullptr;

Qt::CursorShape ShapeOf(UINT id) {
    switch (id) {
        case IDC_SIZENWSE:
            return Qt::SizeFDiagCursor;
        case IDC_SIZENESW:
            return Qt::SizeBDiagCursor;
        case IDC_SIZEWE:
            return Qt::SizeHorCursor;
        case IDC_SIZENS:
            return Qt::SizeVerCursor;
        default:
            // Ids without a shape of their own fall back to the arrow.
            return Qt::ArrowCursor;
    }
}

}  // namespace

namespace framework {

void SetCursorTarget(HWND hWnd) { g_cursorTarget = hWnd; }

HWND CaptureWindow() { return IsLiveWindow(g_capture) ? g_capture : nullptr; }

}  // namespace framework

CWnd* CWnd::SetCapture() {
    if (m_hWnd == nullptr) return nullptr;
    CWnd* previous = GetCapture();
    // The old grab is released first, so only one widget holds the mouse.
    if (previous != nullptr && previous != this) ReleaseCapture();
    g_capture = m_hWnd;
    m_hWnd->widget->grabMouse();
    return previous;
}

CWnd* CWnd::GetCapture() {
    HWND capture = framework::CaptureWindow();
    return capture != nullptr ? capture->wnd : nullptr;
}

BOOL ReleaseCapture() {
    if (HWND capture = framework::CaptureWindow()) capture->widget->releaseMouse();
    g_capture = nullptr;
    return TRUE;
}

CWnd* CWnd::SetFocus() {
    if (m_hWnd == nullptr) return nullptr;
    CWnd* previous = GetFocus();
    m_hWnd->widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

CWnd* CWnd::GetFocus() {
    // Walks up from the focused widget to the first one that belongs to a window, so focus inside
    // a hosted control's inner widget reports the host.
    for (const QWidget* widget = QApplication::focusWidget(); widget != nullptr;
         widget = widget->parentWidget()) {
        if (HWND hWnd = framework::WindowOfWidget(widget)) return hWnd->wnd;
    }
    return nullptr;
}

CWnd* CWnd::SetActiveWindow() {
    if (m_hWnd == nullptr) return nullptr;
    QWidget* active = QApplication::activeWindow();
    HWND previous = active != nullptr ? framework::WindowOfWidget(active) : nullptr;
    m_hWnd->widget->activateWindow();
    return previous != nullptr ? previous->wnd : nullptr;
}

BOOL CWnd::SetForegroundWindow() {
    if (m_hWnd == nullptr) return FALSE;
    // The window is raised before it is activated.
    framework::RaiseWindow(m_hWnd);
    m_hWnd->widget->activateWindow();
    return TRUE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (track == nullptr || !framework::IsLiveWindow(track->hwndTrack)) return FALSE;
    // Only TME_LEAVE is read; a call without it turns leave tracking off.
    track->hwndTrack->trackingLeave = (track->dwFlags & TME_LEAVE) != 0;
    return TRUE;
}

// Nothing is loaded: the handle's value is the cursor id itself.
HCURSOR LoadCursor(void*, UINT id) { return reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(id)); }

HCURSOR SetCursor(HCURSOR cursor) {
    // Without a live target, the cursor is left unchanged and the result is null.
    if (!framework::IsLiveWindow(g_cursorTarget)) return nullptr;
    const auto id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(cursor));
    const auto previous = static_cast<std::uintptr_t>(g_cursorTarget->widget->cursor().shape());
    g_cursorTarget->widget->setCursor(ShapeOf(id));
    return reinterpret_cast<HCURSOR>(previous);
}

BOOL GetCursorPos(CPoint* point) {
    const QPoint position = QCursor::pos();
    *point = CPoint(position.x(), position.y());
    return TRUE;
}
