/*
 * Decides which toolkit platform and input method the process runs with, then applies that before
 * the toolkit starts. DecidePlatform works only through the `variable` reader and the -platform
 * value; ChoosePlatform feeds it getenv and the command line, then writes the result back with
 * setenv.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/toolkit/Toolkit.h"

namespace {

// The value of -platform among the toolkit's arguments; empty without one.
std::string PlatformArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // A final "-platform" with no value after it is skipped; the first one with a value wins.
        if (std::strcmp(argv[i], "-platform") == 0 && i + 1 < argc) return argv[i + 1];
    }
    return {};
}

// The input method an X11 input method variable names, for the toolkit.
std::string InputMethodOf(const std::string& modifiers) {
    for (const char* known : {"fcitx", "ibus"}) {
        // Only exact values match: "@im=fcitx5" gives no input method.
        if (modifiers == std::string("@im=") + known) return known;
    }
    return {};
}

}  // namespace

namespace framework {

PlatformChoice DecidePlatform(const std::function<std::string(const char*)>& variable,
                              const std::string& chosenPlatform) {
    PlatformChoice choice;
    std::string platform = !chosenPlatform.empty() ? chosenPlatform : variable("QT_QPA_PLATFORM");
    if (platform.empty()) {
        // Set only when neither the argument nor QT_QPA_PLATFORM named one, so a player's own
        // choice is never written back.
        platform = choice.platform = "xcb";
        if (IsWaylandSession(variable) && variable("QT_IM_MODULE").empty()) {
            choice.inputMethod = InputMethodOf(variable("XMODIFIERS"));
        }
    }
    // Checked for any xcb platform, including one the player chose explicitly.
    choice.noDisplay = platform == "xcb" && variable("DISPLAY").empty();
    return choice;
}

bool IsWaylandSession(const std::function<std::string(const char*)>& variable) {
    return !variable("WAYLAND_DISPLAY").empty() || variable("XDG_SESSION_TYPE") == "wayland";
}

bool ChoosePlatform(int argc, char** argv) {
    const PlatformChoice choice = DecidePlatform(
        [](const char* name) {
            const char* value = std::getenv(name);
            // An unset variable reads as empty, so unset and empty are treated alike.
            return std::string(value != nullptr ? value : "");
        },
        PlatformArgument(argc, argv));
    if (choice.noDisplay) {
        std::fprintf(stderr, "%s: no X display to show the windows on (DISPLAY is not set)\n",
                     program_invocation_short_name);
        return false;
    }
    if (!choice.platform.empty()) setenv("QT_QPA_PLATFORM", choice.platform.c_str(), 1);
    if (!choice.inputMethod.empty()) setenv("QT_IM_MODULE", choice.inputMethod.c_str(), 1);
    return true;
}

}  // namespace framework
