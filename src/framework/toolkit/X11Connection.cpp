#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "framework/toolkit/Toolkit.h"
#include "framework/toolkit/detail/X11.h"

namespace {

// The toolkit's application and its connection when OnDisplayLost was
// called, and what a lost display calls.
const QCoreApplication* g_watchedApplication = nullptr;
xcb_connection_t* g_watchedConnection = nullptr;
void (*g_displayLost)() = nullptr;

// At the process's exit. Once that application is gone, so is its
// connection: an end after it is no lost display.
void EndIfDisplayLost() {
    if (QCoreApplication::instance() == g_watchedApplication &&
        xcb_connection_has_error(g_watchedConnection) != 0) {
        g_displayLost();
    }
}

}  // namespace

namespace framework {

void OnDisplayLost(void (*lost)()) {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr) return;
    const bool registered = g_displayLost != nullptr;
    g_watchedApplication = QCoreApplication::instance();
    g_watchedConnection = connection;
    g_displayLost = lost;
    // Exit handlers run last registered first: this one before those the
    // toolkit and the engine registered as they started.
    if (!registered) std::atexit(EndIfDisplayLost);
}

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

}  // namespace framework
