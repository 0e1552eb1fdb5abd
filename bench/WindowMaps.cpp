// Watches the X server's screen for the windows programs map there (without a
// window manager, the root's children) and prints one line for each, as it is
// mapped: "map MS WINDOW WIDTHxHEIGHT OWNER", MS the time since the epoch in
// milliseconds, OWNER the window it is transient for (its WM_TRANSIENT_FOR),
// or 0; and one for each change of such a window's place or size, as a
// program may size a window after it has mapped it: "size MS WINDOW
// WIDTHxHEIGHT". A window gone before it could be asked has the size "0x0".
// Prints "watching" once it listens, so that the program it watches can be
// started after that. Usage: bench_window_maps (on $DISPLAY); runs until it
// is ended.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Size {
    unsigned width = 0;
    unsigned height = 0;
};

Size SizeOf(xcb_connection_t* connection, xcb_window_t window) {
    Size size;
    if (xcb_get_geometry_reply_t* reply =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr)) {
        size = {reply->width, reply->height};
        std::free(reply);
    }
    return size;
}

xcb_window_t OwnerOf(xcb_connection_t* connection, xcb_window_t window) {
    xcb_window_t owner = 0;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        if (xcb_get_property_value_length(reply) == sizeof owner) {
            std::memcpy(&owner, xcb_get_property_value(reply), sizeof owner);
        }
        std::free(reply);
    }
    return owner;
}

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "bench_window_maps: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(connection, xcb_change_window_attributes_checked(connection, root,
                                                                       XCB_CW_EVENT_MASK, &mask));
    std::printf("watching\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const long long now = NowMs();
        const int type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY) {
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            const Size size = SizeOf(connection, window);
            std::printf("map %lld %u %ux%u %u\n", now, window, size.width, size.height,
                        OwnerOf(connection, window));
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            std::printf("size %lld %u %ux%u\n", now, configure->window, configure->width,
                        configure->height);
        }
        std::fflush(stdout);
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
