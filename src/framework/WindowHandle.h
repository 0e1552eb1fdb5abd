#pragma once

// Private to the framework: what stands behind a window handle.

#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "framework/Wnd.h"

struct HWND__ {
    CWnd* wnd = nullptr;
    QWidget* widget = nullptr;
    HWND parent = nullptr;
    UINT id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string className;
    std::string text;
    // Screen coordinates for a top-level window, the parent's client
    // coordinates for a child: kept here so it is exact without a window manager.
    CRect rect;
    bool zoomed = false;
    bool iconic = false;
    std::map<UINT_PTR, std::unique_ptr<QTimer>> timers;
};

namespace framework {

// Whether `hWnd` names a window that still exists.
bool IsLiveWindow(HWND hWnd);

// The window's client area on screen, for translating toolkit events.
CPoint ScreenOrigin(HWND hWnd);

// Sends a message that arrives from the event loop. Key and mouse messages
// first pass the pre-translation chain (the target, then each ancestor); one
// that a PreTranslateMessage consumes is not sent.
void DispatchInputMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace framework
