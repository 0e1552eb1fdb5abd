/*
 * Plays a separate game-manager program on the same X server through its own xcb connection. It
 * makes an unmapped top-level window with a "GameManagerWin" child, both carrying WM_CLASS. It
 * sends _VEXLIN_MESSAGE client messages to windows found by WM_CLASS and reads such messages
 * addressed to its child. Each send and the Vanish call end with a round trip, so the server has
 * handled them before the test goes on. Closing the connection in the destructor also ends the
 * windows this connection made.
 */
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

// xcb hands replies and events back in malloc'ed memory, so free is the deleter.
template <class T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The game manager: another program on the same X server, with a window of
// its own and a "GameManagerWin" child that takes the client's messages.
class GameManager {
public:
    // The initialisers depend on declaration order: the connection first, then the first screen's
    // root, then the atom.
    GameManager()
        : m_connection(xcb_connect(nullptr, nullptr)),
          m_root(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root),
          m_type(Atom("_VEXLIN_MESSAGE")) {
        m_window = MakeWindow(m_root, "GameManager");
        m_child = MakeWindow(m_window, "GameManagerWin");
        xcb_flush(m_connection);
    }
    ~GameManager() { xcb_disconnect(m_connection); }
    // Copying is deleted because both copies would disconnect the same connection.
    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

    xcb_window_t Window() const { return m_window; }

    // Sends a message to the top-level window whose class is `windowClass`;
    // false when there is none.
    bool Send(const std::string& windowClass, std::uint32_t message, std::uint32_t wParam) {
        const std::optional<xcb_window_t> target = TopLevelOfClass(windowClass);
        if (!target) return false;
        SendTo(*target, message, wParam, 0);
        return true;
    }

    // Sends a message to any window, as any program on the X server can.
    void SendTo(xcb_window_t target, std::uint32_t message, std::uint32_t wParam,
                std::uint32_t lParam) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        // Format 32 gives five 32-bit data words; message, wParam and lParam fill the first three.
        event.format = 32;
        event.window = target;
        event.type = m_type;
        event.data.data32[0] = message;
        event.data.data32[1] = wParam;
        event.data.data32[2] = lParam;
        // With propagation off and an empty event mask, the event goes to the client that created
        // the target window.
        xcb_send_event(m_connection, 0, target, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        RoundTrip();
    }

    // The message number of a client message the child received, if one came.
    std::optional<std::uint32_t> Received() {
        while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection), &std::free}) {
            // The 0x80 bit marks an event that arrived through a send, so it is cleared before
            // comparing. Other events, and messages for other windows, are read and dropped.
            if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE) continue;
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
            if (message->window == m_child && message->type == m_type) return message->data.data32[0];
        }
        return std::nullopt;
    }

    void Vanish() {
        // Destroying the top-level window takes its child with it.
        xcb_destroy_window(m_connection, m_window);
        RoundTrip();
    }

private:
    // Returns once the server has handled every request sent before.
    void RoundTrip() {
        // Get-input-focus has a reply, and replies come in request order, so waiting for it waits
        // for every earlier request; the reply is freed unread.
        XcbReply<xcb_get_input_focus_reply_t>(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr),
            &std::free);
    }

    xcb_atom_t Atom(const char* name) {
        // only_if_exists is 0, so the atom is created if no client has interned it yet.
        const XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name),
                                  nullptr),
            &std::free);
        return reply->atom;
    }

    xcb_window_t MakeWindow(xcb_window_t parent, const std::string& windowClass) {
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, parent, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        // WM_CLASS holds two NUL-terminated strings, instance then class. Both are set to the same
        // name, and the size counts both NULs.
        const std::string hint = windowClass + '\0' + windowClass + '\0';
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                            XCB_ATOM_STRING, 8, hint.size(), hint.data());
        return window;
    }

    // Depth first: a window manager puts the client's windows into frames of its own.
    std::optional<xcb_window_t> TopLevelOfClass(const std::string& windowClass,
                                                std::optional<xcb_window_t> under = std::nullopt) {
        // Returns the first match in search order, even one nested inside a frame window.
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, under.value_or(m_root)),
                                 nullptr),
            &std::free);
        if (!tree) return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (ClassOf(children[i]) == windowClass) return children[i];
            if (const auto found = TopLevelOfClass(windowClass, children[i])) return found;
        }
        return std::nullopt;
    }

    std::string ClassOf(xcb_window_t window) {
        const XcbReply<xcb_get_property_reply_t> property(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS,
                                                    XCB_ATOM_STRING, 0, 256),
                                   nullptr),
            &std::free);
        // A window without the property, or one already gone, reads as an empty string.
        if (!property) return {};
        const std::string hint(static_cast<const char*>(xcb_get_property_value(property.get())),
                               xcb_get_property_value_length(property.get()));
        // Only the first string, the instance name, is compared.
        return hint.substr(0, hint.find('\0'));
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_atom_t m_type;
    xcb_window_t m_window = 0;
    xcb_window_t m_child = 0;
};
