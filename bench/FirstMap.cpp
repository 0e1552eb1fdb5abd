// Watches the X server's screen for the first window a program maps there and
// prints "first map MS", the time since the epoch in milliseconds, then ends:
// the moment a picture window such as the update picture reaches the screen.
// Prints "watching" once it listens, so that the program it watches can be
// started after that. Usage: bench_first_map (on $DISPLAY)
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "bench_first_map: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(connection, xcb_change_window_attributes_checked(
                                      connection, root, XCB_CW_EVENT_MASK, &mask));
    std::printf("watching\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
        if (!mapped) continue;
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        std::printf("first map %lld\n", static_cast<long long>(now.count()));
        break;
    }
    xcb_disconnect(connection);
    return 0;
}
