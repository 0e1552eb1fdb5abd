#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

// Clicks a window where no input device can: a headless compositor has none,
// and its X11 window manager keeps the X focus to itself.
//   synthetic-click WINDOW X Y
// sends the window a move of the pointer to (X, Y) of the window, then a press
// and a release of the left button there, a moment apart, as a hand would, as
// X11 events of its own (SendEvent, to the program that made the window,
// whichever events it selected). Exit code 0 when sent.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: synthetic-click WINDOW X Y\n");
        return 2;
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    const auto x = static_cast<std::int16_t>(std::atoi(argv[2]));
    const auto y = static_cast<std::int16_t>(std::atoi(argv[3]));
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()) != 0) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    // Where the point is on the screen, as a real press would say too.
    const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> onScreen(
        xcb_translate_coordinates_reply(
            connection.get(),
            xcb_translate_coordinates(connection.get(), window, screen->root, x, y), nullptr),
        &std::free);
    if (onScreen == nullptr) return 1;
    // Stamped with the time, as the server's own events are: two clicks a
    // second apart are two clicks, not a double click.
    const auto now =
        static_cast<xcb_timestamp_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    const std::uint8_t steps[] = {XCB_MOTION_NOTIFY, XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE};
    for (xcb_timestamp_t step = 0; step < 3; ++step) {
        const std::uint8_t type = steps[step];
        xcb_button_press_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = type;
        event.detail = type == XCB_MOTION_NOTIFY ? 0 : 1;
        event.time = now + step * 50;
        event.root = screen->root;
        event.event = window;
        event.event_x = x;
        event.event_y = y;
        event.root_x = onScreen->dst_x;
        event.root_y = onScreen->dst_y;
        event.same_screen = 1;
        event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
        xcb_send_event(connection.get(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection.get());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return xcb_flush(connection.get()) > 0 ? 0 : 1;
}
