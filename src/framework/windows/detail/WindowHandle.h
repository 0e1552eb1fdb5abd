#pragma once

// Private to the framework: what stands behind a window handle.

#include <QImage>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/windows/Occ.h"
#include "framework/windows/Wnd.h"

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
    // Set for the window of a hosted control.
    std::unique_ptr<COleControlSite> site;
    // What the window has painted: its client area, premultiplied.
    QImage backing;
    // A per-pixel-alpha layered window shows this picture instead of painting.
    QImage layeredImage;
    // A colour-keyed layered window shows the key colour as transparent.
    bool colourKeyed = false;
    COLORREF colourKey = 0;
    // The text field of an "EDIT" window.
    QLineEdit* edit = nullptr;
    DWORD classStyle = 0;
    // WM_MOUSELEAVE was asked for and not sent yet.
    bool trackingLeave = false;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    // DestroyWindow is under way: a handler asking again changes nothing.
    bool destroying = false;
    // The X window of another program's window; 0 for the program's own.
    std::uint32_t foreignWindow = 0;
    // A top-level window of a registered class: its X11 WM_CLASS is its class.
    bool classHint = false;
    // Messages to post once the window's picture is on the screen.
    std::vector<MSG> awaitingDrawn;
};

namespace framework {

// The window class of every dialog.
inline constexpr char kDialogClass[] = "#32770";

// Whether `hWnd` names a window that still exists.
bool IsLiveWindow(HWND hWnd);

// Brings the window to the top of its siblings, and the windows it owns
// above it.
void RaiseWindow(HWND hWnd);

// Calls `forget` with each window being destroyed, once its handlers ran and
// before its handle dies: whatever is kept for a window goes with it.
void OnWindowDestroyed(std::function<void(HWND)> forget);

// Runs the pre-translation chain of a key or mouse message: the target, then
// each ancestor. True when one of them consumed the message.
bool PreTranslateInput(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Sends a message that arrives from the event loop. Key and mouse messages
// first pass the pre-translation chain (the target, then each ancestor); one
// that a PreTranslateMessage consumes is not sent.
void DispatchInputMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// The window whose mouse message is being handled, for SetCursor.
void SetCursorTarget(HWND hWnd);

// The window of a widget, or null.
HWND WindowOfWidget(const QWidget* widget);

// The top-level window whose native window is `nativeId`, or null.
HWND WindowOfNativeId(WId nativeId);

// The window that holds the mouse capture, or null.
HWND CaptureWindow();

// The window's backing image, sized to its client area; made anew when the
// window has none of that size.
QImage& BackingImage(HWND hWnd);

// The window's backing image has served a paint: it is kept until painting
// rests, then goes back to the system.
void PictureServed(HWND hWnd);

// Paints the window into its backing image: WM_ERASEBKGND, then WM_PAINT,
// or the picture of a per-pixel-alpha layered window.
void PaintWindow(HWND hWnd);

// The window's widget has painted: the messages awaiting its picture go once
// the display server has it.
void WindowDrawn(HWND hWnd);

// Hosts a control of `clsid` in `host` with a site from the installed
// control-container manager; false without a manager or a factory.
bool HostControl(HWND host, const std::string& clsid);

}  // namespace framework
