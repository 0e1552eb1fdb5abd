// What the window manager and other programs are told of a window over X11.

#include "framework/windows/detail/WindowHints.h"

#include <QCoreApplication>
#include <string>

#include "framework/toolkit/detail/X11.h"
#include "framework/windows/detail/WindowHandle.h"

namespace framework {

// Other programs find a window of a registered class by the instance name of
// its X11 WM_CLASS, which the toolkit would otherwise give every window of
// the program alike. The class stays the program's, as on every other
// window, for the desktop to match its entry.
void ApplyWindowClassHint(HWND hWnd) {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr) return;
    // Instance and class name, each ending in a NUL.
    const std::string hint =
        hWnd->className + '\0' + QCoreApplication::applicationName().toStdString() + '\0';
    const auto window = static_cast<xcb_window_t>(hWnd->widget->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(hint.size()), hint.data());
    xcb_flush(connection);
}

// Asked of the window manager once the window is shown, as window managers
// take state changes of mapped windows (the toolkit writes the state of its
// own when it maps the window).
void KeepOffTheTaskbar(HWND hWnd) {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr) return;
    constexpr std::uint32_t kAdd = 1;
    constexpr std::uint32_t kFromApplication = 1;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(hWnd->widget->winId());
    event.type = X11Atom(connection, "_NET_WM_STATE");
    event.data.data32[0] = kAdd;
    event.data.data32[1] = X11Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    event.data.data32[2] = X11Atom(connection, "_NET_WM_STATE_SKIP_PAGER");
    event.data.data32[3] = kFromApplication;
    xcb_send_event(connection, 0, X11Root(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

}  // namespace framework
