#pragma once

#include <functional>
#include <string>

namespace framework {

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

// Settles, before the toolkit application exists, how the toolkit and the web
// engine draw: without their sandbox and GPU when run as root (they cannot
// run there), and all in software, without OpenGL in the process, whenever
// the web engine is told not to use the GPU. Large pixel buffers, here and in
// the engine's helpers, go back to the system as soon as they are freed.
// Whatever the environment already says is kept.
void PrepareToolkit();

// Starts the toolkit's accessibility bridge, once the toolkit application
// exists and before any other thread of the program runs. Without a session
// bus the bridge is started without one, rather than having the bus library
// launch a bus and wait for it on the UI thread for as long as that takes.
void StartAccessibility();

}  // namespace framework
