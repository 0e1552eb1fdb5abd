#include <xcb/xcb.h>

#include <QGuiApplication>
#include <string>

#include "framework/WindowHandle.h"

namespace framework {

// Other programs find a window of a registered class by its X11 WM_CLASS,
// which the toolkit would otherwise give every window of the program alike.
void ApplyWindowClassHint(HWND hWnd) {
    const auto* x11 = qGuiApp != nullptr
                          ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) return;
    // Instance and class name, each ending in a NUL.
    const std::string hint = hWnd->className + '\0' + hWnd->className + '\0';
    const auto window = static_cast<xcb_window_t>(hWnd->widget->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(hint.size()), hint.data());
    xcb_flush(connection);
}

}  // namespace framework
