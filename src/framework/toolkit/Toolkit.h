#pragma once

#include <functional>
#include <string>
#include <vector>

namespace framework {

// ChoosePlatform, PrepareToolkit and SettleSessionBus write the process's
// environment: each runs before the process has a second thread, since
// glibc's getenv on another thread may read the environment while it is
// being written. Whatever they set is the process's own: the client starts
// its programs with the environment it started with.

// Where the toolkit is to run, decided from the environment before it starts.
struct PlatformChoice {
    std::string platform;     // for QT_QPA_PLATFORM; empty: as the player chose
    std::string inputMethod;  // for QT_IM_MODULE; empty: as it is
    bool noDisplay = false;   // no X display to run on
};

// The client places its windows, grabs its hot key and talks to the game
// manager through X11: unless the player chose a platform (QT_QPA_PLATFORM or
// `chosenPlatform`, the -platform argument), it runs on xcb, on a Wayland
// session through XWayland. There, with QT_IM_MODULE unset, it takes the input
// method XMODIFIERS names (@im=fcitx, @im=ibus), which the Wayland session
// would have given it. `variable` reads the environment.
PlatformChoice DecidePlatform(const std::function<std::string(const char*)>& variable,
                              const std::string& chosenPlatform);

// Applies DecidePlatform to this process; false, with one line on standard
// error, when there is no X display to run on.
bool ChoosePlatform(int argc, char** argv);

// How the web engine and the toolkit draw.
struct DrawingChoice {
    bool software = false;  // without the GPU, composed in software
    std::string reason;     // one line: what decided it
};

// The engine's GPU path is worth its cost only on a real GPU: where the only
// OpenGL is a software rasteriser (a virtual machine, a remote desktop, no
// GPU driver), it adds a rasteriser and a copy of every page's pixels for
// nothing. The player's own choice stands: the engine's GPU switches in
// QTWEBENGINE_CHROMIUM_FLAGS, or LIBGL_ALWAYS_SOFTWARE. Otherwise, on X11,
// an X server without DRI3, DRI2 or a vendor's GL extension has software GL
// only; `extensions` holds those the server offers, and is not asked for on
// another platform. No GL context is made to find out.
DrawingChoice DecideDrawing(const std::function<std::string(const char*)>& variable,
                            const std::function<std::vector<std::string>()>& extensions);

// Settles, before the toolkit application exists, the web engine's switches
// and how the toolkit and the engine draw. The engine's switches from
// QTWEBENGINE_CHROMIUM_FLAGS and, after --webEngineArgs, from the command
// line (taken out of `argv`) reach the engine together, through that
// variable, without those that weaken it (SiftEngineSwitches). As root the
// engine runs without its sandbox (it cannot run there); anyone else's
// QTWEBENGINE_DISABLE_SANDBOX is taken out. Then DecideDrawing, against the
// X server the platform choice names: all in software, without OpenGL in the
// process, when the engine runs without the GPU. Each page has a renderer
// process of its own, the engine's limit on renderers set at the most the
// client's pages run, unless the engine's switches choose otherwise. Large
// pixel buffers, here and in the engine's helpers, go back to the system as
// soon as they are freed. Whatever else the environment already says is
// kept, but for the one variable the engine sets itself once the toolkit's
// threads run (force_s3tc_enable=true): set here first, the engine's write
// changes nothing. A launcher's DESKTOP_STARTUP_ID, which the toolkit's X11
// connection would take out with its thread running, goes here.
void PrepareToolkit(int& argc, char** argv);

// What PrepareToolkit chose, for the log.
const DrawingChoice& Drawing();

// What PrepareToolkit did with the engine's switches and its sandbox, and
// the remote debugging it found open, for the log: a line each.
const std::vector<std::string>& EngineSwitchNotes();

// The extensions the X server DISPLAY names offers; none without one.
std::vector<std::string> X11ServerExtensions();

// Whether the session bus had an address or a place when first asked (by
// SettleSessionBus, in the client): without one, asking for the bus would
// have the bus library launch one and wait for it. The answer stays for the
// process's life.
bool SessionBusKnown();

// Without a session bus known, gives the process a bus address of no known
// kind and keeps it: the toolkit's and the web engine's requests for the bus
// (the accessibility bridge's, on the UI thread, among them) fail at once
// rather than wait for a bus the bus library launches.
void SettleSessionBus();

// When its X server goes away (a log-out without a session manager, Xwayland
// or Xorg ending), the toolkit ends the process with exit(1), whose teardown
// would then run while the web engine's threads still use what it takes
// down. From this call on, made once the toolkit's application exists, such
// an end calls `lost` before the rest of the teardown (but for the exiting
// thread's own thread-local objects, which go first); `lost` is to end the
// process itself. Called again, it replaces `lost`. Nothing without an X
// server (offscreen).
void OnDisplayLost(void (*lost)());

// Whether the player's desktop is a Wayland session (the client itself may
// still run on X11 there, through XWayland); `variable` reads the environment.
bool IsWaylandSession(const std::function<std::string(const char*)>& variable);

}  // namespace framework
