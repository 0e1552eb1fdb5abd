#pragma once

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QProcess>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <memory>

// The desktop around the program under test, on the test's own X server.

// Runs xdotool, which types on the server's keyboard; true when it succeeded.
inline bool Xdotool(const QStringList& arguments) {
    return QProcess::execute("xdotool", arguments) == 0;
}

// Another program on the same X server, with a connection of its own.
class OtherX11Client {
public:
    OtherX11Client()
        : m_connection(xcb_connect(nullptr, nullptr)),
          m_root(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root),
          m_symbols(xcb_key_symbols_alloc(m_connection)) {}
    ~OtherX11Client() {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    OtherX11Client(const OtherX11Client&) = delete;
    OtherX11Client& operator=(const OtherX11Client&) = delete;

    // Whether the server grants this client the key with exactly `mask` as a
    // grab of the whole screen.
    bool Grab(xcb_keysym_t keysym, std::uint16_t mask) {
        const std::unique_ptr<xcb_keycode_t, decltype(&std::free)> keycodes(
            xcb_key_symbols_get_keycode(m_symbols, keysym), &std::free);
        const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(m_connection,
                              xcb_grab_key_checked(m_connection, 1, m_root, mask, keycodes.get()[0],
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
            &std::free);
        return error == nullptr;
    }

    // The modifier and lock state of the keyboard now.
    std::uint16_t KeyboardState() {
        const std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr),
            &std::free);
        return reply->mask;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_key_symbols_t* m_symbols;
};
