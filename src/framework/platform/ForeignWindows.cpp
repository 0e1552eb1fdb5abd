#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "framework/platform/Platform.h"
#include "framework/toolkit/detail/X11.h"
#include "framework/windows/detail/PostedMessages.h"
#include "framework/windows/detail/WindowHandle.h"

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

// The messages other programs may send to the program's windows, and for
// each the handle of the sender's window its wParam last named, made the
// first time and then pointed at each window named since. What a window
// allowed goes with it.
class AllowedMessages {
public:
    AllowedMessages() {
        framework::OnWindowDestroyed([this](HWND hWnd) { m_allowed.erase(hWnd); });
    }

    void Allow(HWND target, UINT message) { m_allowed[target].try_emplace(message); }

    bool Allows(HWND target, UINT message) const {
        const auto found = m_allowed.find(target);
        return found != m_allowed.end() && found->second.contains(message);
    }

    HWND SenderWindow(HWND target, UINT message, xcb_window_t window) {
        auto& handle = m_allowed.at(target).at(message);
        if (!handle) handle = std::make_unique<HWND__>();
        handle->foreignWindow = window;
        return handle.get();
    }

private:
    std::map<HWND, std::map<UINT, std::unique_ptr<HWND__>>> m_allowed;
};

// Turns the private messages other programs send to this program's windows
// into posted window messages, those the window allows and no other; a
// wParam that is not 0 names a window of the sender. Listens from the first
// message a window allows.
class MessageReceiver final : public QAbstractNativeEventFilter {
public:
    explicit MessageReceiver(xcb_atom_t type) : m_type(type) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    AllowedMessages& Allowed() { return m_allowed; }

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
        if (target == nullptr || !m_allowed.Allows(target, data[0])) return true;
        const WPARAM wParam =
            data[1] != 0
                ? reinterpret_cast<WPARAM>(m_allowed.SenderWindow(target, data[0], data[1]))
                : 0;
        framework::PostWindowMessage(target, data[0], wParam, static_cast<LPARAM>(data[2]));
        return true;
    }

private:
    xcb_atom_t m_type;
    AllowedMessages m_allowed;
};

// Null without an X server: no other program can send anything then.
MessageReceiver* Receiver() {
    xcb_connection_t* connection = framework::X11Connection();
    if (connection == nullptr) return nullptr;
    static MessageReceiver receiver(framework::X11Atom(connection, framework::kMessageType));
    return &receiver;
}

}  // namespace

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
    if (MessageReceiver* receiver = Receiver()) receiver->Allowed().Allow(hWnd, message);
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
