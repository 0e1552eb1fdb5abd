#pragma once

// Private to the framework: the toolkit's connection to the X server.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace framework {

// The type of the client messages the programs send each other: format 32,
// the message number, wParam and lParam.
inline constexpr char kMessageType[] = "_VEXLIN_MESSAGE";

// The toolkit's connection, or null without an X server (offscreen).
xcb_connection_t* X11Connection();

// The root window of the first screen, the one screen of today's displays.
xcb_window_t X11Root(xcb_connection_t* connection);

// An atom by name, made when missing. Asked of the server once per name:
// an atom stays what it is while the connection lives.
xcb_atom_t X11Atom(xcb_connection_t* connection, const char* name);

// Waits until the X server has handled every request sent before: a round
// trip. Nothing without an X server.
void SyncWithX11Server();

// A reply of the X server, freed with it.
struct XcbFree {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using XcbReply = std::unique_ptr<T, XcbFree>;

}  // namespace framework
