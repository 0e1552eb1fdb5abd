// Messages that wait for a window's picture to be on the screen. The toolkit
// paints a window only once the display server exposes it, and delivers
// posted events before that: a handler that blocks the UI thread right after
// the window is shown would otherwise keep it an empty frame.

#include <QTimer>
#include <utility>
#include <vector>

#include "framework/toolkit/detail/X11.h"
#include "framework/windows/detail/PostedMessages.h"
#include "framework/windows/detail/WindowHandle.h"

namespace {

void PostAwaitingMessages(HWND hWnd) {
    if (!framework::IsLiveWindow(hWnd) || hWnd->awaitingDrawn.empty()) return;
    const std::vector<MSG> messages = std::exchange(hWnd->awaitingDrawn, {});
    for (const MSG& msg : messages) {
        framework::PostWindowMessage(hWnd, msg.message, msg.wParam, msg.lParam);
    }
}

}  // namespace

BOOL CWnd::PostMessageWhenDrawn(UINT message, WPARAM wParam, LPARAM lParam, UINT timeoutMs) {
    if (!framework::IsLiveWindow(m_hWnd)) return FALSE;
    HWND hWnd = m_hWnd;
    hWnd->awaitingDrawn.push_back(MSG{hWnd, message, wParam, lParam});
    QTimer::singleShot(static_cast<int>(timeoutMs), hWnd->widget,
                       [hWnd] { PostAwaitingMessages(hWnd); });
    return TRUE;
}

namespace framework {

void WindowDrawn(HWND hWnd) {
    if (hWnd->awaitingDrawn.empty()) return;
    // The toolkit hands the painted picture to the display server once the
    // paint returns; a round trip after that means the server has drawn it.
    QTimer::singleShot(0, hWnd->widget, [hWnd] {
        if (!IsLiveWindow(hWnd) || hWnd->awaitingDrawn.empty()) return;
        SyncWithX11Server();
        PostAwaitingMessages(hWnd);
    });
}

}  // namespace framework
