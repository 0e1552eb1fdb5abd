#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "framework/PostedMessages.h"
#include "framework/Platform.h"
#include "framework/WindowHandle.h"
#include "framework/X11.h"

// Windows of other programs (the game manager) are X windows; the private
// messages between the programs are client messages of type _VEXLIN_MESSAGE,
// format 32: the message number, wParam and lParam.

namespace {

// A window of another program gets a handle of its own, kept for the life of
// the process like a destroyed window's, so it never names another window.
HWND ForeignWindow(xcb_window_t window) {
    static std::map<xcb_window_t, std::unique_ptr<HWND__>> windows;
    auto& handle = windows[window];
    if (!handle) {
        handle = std::make_unique<HWND__>();
        handle->foreignWindow = window;
    }
    return handle.get();
}

// The class name of a window's WM_CLASS, or empty.
std::string WindowClassOf(xcb_connection_t* connection, xcb_window_t window) {
    const framework::XcbReply<xcb_get_property_reply_t> property(
        xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
            nullptr));
    if (!property) return {};
    const auto* value = static_cast<const char*>(xcb_get_property_value(property.get()));
    const std::string hint(value, static_cast<std::size_t>(xcb_get_property_value_length(property.get())));
    // Instance name, NUL, class name, NUL.
    const std::size_t separator = hint.find('\0');
    return separator == std::string::npos ? std::string() : hint.substr(separator + 1).c_str();
}

// The handle for the window of the sender that `message` to `target` names,
// made the first time and then pointed at each window named since.
HWND SenderWindow(HWND target, UINT message, xcb_window_t window) {
    auto& handle = target->foreignMessages.at(message);
    if (!handle) handle = std::make_unique<HWND__>();
    handle->foreignWindow = window;
    return handle.get();
}

// Turns the private messages other programs send to this program's windows
// into posted window messages, those the window allows and no other; a
// wParam that is not 0 names a window of the sender.
class MessageReceiver final : public QAbstractNativeEventFilter {
public:
    explicit MessageReceiver(xcb_atom_t type) : m_type(type) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE) return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->type != m_type || client->format != 32) return false;
        HWND target = framework::WindowOfNativeId(client->window);
        const std::uint32_t* data = client->data.data32;
        // Whatever the sender claims, only a number the window takes gets in,
        // and its parameters are never taken for pointers.
        if (target == nullptr || !target->foreignMessages.contains(data[0])) return true;
        const WPARAM wParam =
            data[1] != 0 ? reinterpret_cast<WPARAM>(SenderWindow(target, data[0], data[1])) : 0;
        framework::PostWindowMessage(target, data[0], wParam, static_cast<LPARAM>(data[2]));
        return true;
    }

private:
    xcb_atom_t m_type;
};

void ReceiveMessages(xcb_connection_t* connection) {
    static const MessageReceiver receiver(framework::X11Atom(connection, framework::kMessageType));
}

}  // namespace

namespace framework {

xcb_connection_t* X11Connection() {
    const auto* x11 = qGuiApp != nullptr
                          ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t X11Root(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_atom_t X11Atom(xcb_connection_t* connection, const char* name) {
    static std::map<std::pair<xcb_connection_t*, std::string>, xcb_atom_t> known;
    const auto key = std::make_pair(connection, std::string(name));
    if (const auto found = known.find(key); found != known.end()) return found->second;
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
    if (!reply) return XCB_ATOM_NONE;
    known.emplace(key, reply->atom);
    return reply->atom;
}

void SyncWithX11Server() {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr) return;
    const XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Other programs find a window of a registered class by the instance name of
// its X11 WM_CLASS, which the toolkit would otherwise give every window of
// the program alike, and send it their messages. The class stays the
// program's, as on every other window, for the desktop to match its entry.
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
    ReceiveMessages(connection);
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

HWND FindWindowEx(HWND parent, HWND childAfter, const char* className, const char*) {
    xcb_connection_t* connection = framework::X11Connection();
    if (parent == nullptr || parent->foreignWindow == 0 || connection == nullptr) return nullptr;
    const framework::XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, parent->foreignWindow), nullptr));
    if (!tree) return nullptr;  // the window is gone
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    bool searching = childAfter == nullptr;
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (searching && (className == nullptr || WindowClassOf(connection, children[i]) == className)) {
            return ForeignWindow(children[i]);
        }
        searching = searching || childAfter->foreignWindow == children[i];
    }
    return nullptr;
}

BOOL ChangeWindowMessageFilterEx(HWND hWnd, UINT message, DWORD action, void*) {
    if (!framework::IsLiveWindow(hWnd) || action != MSGFLT_ALLOW) return FALSE;
    hWnd->foreignMessages.try_emplace(message);
    return TRUE;
}

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (framework::IsLiveWindow(hWnd)) return hWnd->wnd->SendMessage(message, wParam, lParam);
    xcb_connection_t* connection = framework::X11Connection();
    if (hWnd == nullptr || hWnd->foreignWindow == 0 || connection == nullptr) return 0;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = hWnd->foreignWindow;
    event.type = framework::X11Atom(connection, framework::kMessageType);
    event.data.data32[0] = message;
    event.data.data32[1] = static_cast<std::uint32_t>(wParam);
    event.data.data32[2] = static_cast<std::uint32_t>(lParam);
    xcb_send_event(connection, 0, hWnd->foreignWindow, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    return 0;
}
