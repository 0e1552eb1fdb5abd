// Messages to windows of a class on the whole display, sent over a connection
// of their own: the program that sends them may have no windows and no
// toolkit, as `vexlin --boss-key` has none.

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/platform/Platform.h"
#include "framework/toolkit/detail/X11.h"

namespace {

struct ConnectionClose {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionClose>;

// The instance name of a window's WM_CLASS, or empty.
std::string InstanceOf(xcb_connection_t* connection, xcb_window_t window) {
    const framework::XcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
        nullptr));
    if (!property) return {};
    const auto* value = static_cast<const char*>(xcb_get_property_value(property.get()));
    return std::string(value, strnlen(value, xcb_get_property_value_length(property.get())));
}

// The windows under `parent`, depth first: a window manager keeps a shown
// window in a frame of its own, a hidden one under the root.
void CollectWindows(xcb_connection_t* connection, xcb_window_t parent,
                    const std::string& classPrefix, std::vector<xcb_window_t>& found) {
    const framework::XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr));
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (InstanceOf(connection, children[i]).starts_with(classPrefix)) {
            found.push_back(children[i]);
        } else {
            CollectWindows(connection, children[i], classPrefix, found);
        }
    }
}

}  // namespace

int SendMessageToClass(const std::string& classPrefix, UINT message, WPARAM wParam,
                       LPARAM lParam) {
    const Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()) != 0) return -1;
    const xcb_window_t root = framework::X11Root(connection.get());
    std::vector<xcb_window_t> windows;
    CollectWindows(connection.get(), root, classPrefix, windows);
    const xcb_atom_t type = framework::X11Atom(connection.get(), framework::kMessageType);
    for (const xcb_window_t window : windows) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        event.data.data32[0] = message;
        event.data.data32[1] = static_cast<std::uint32_t>(wParam);
        event.data.data32[2] = static_cast<std::uint32_t>(lParam);
        xcb_send_event(connection.get(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
    }
    // Delivered before the connection goes: a round trip.
    const framework::XcbReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(
        connection.get(), xcb_get_input_focus(connection.get()), nullptr));
    return static_cast<int>(windows.size());
}
