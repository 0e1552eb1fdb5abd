/*
 * Checks DecidePlatform, which reads environment variables through a lookup callback plus the
 * platform argument. It answers with the platform to force, the input method to set, and whether
 * no X display is available. Each case supplies its own environment map, so no real process
 * environment is touched.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/toolkit/Toolkit.h"

namespace {

using Environment = std::map<std::string, std::string>;

// One platform case: an environment, the value given as the platform argument, and the expected
// choice.
struct Case {
    const char* name;
    Environment environment;
    // An empty string stands for no argument given.
    std::string argument;  // -platform
    framework::PlatformChoice expected;
};

// Adapts the case's map into the lookup DecidePlatform calls. A missing variable reads as an empty
// string, so to the decider an absent variable and an empty one look the same.
framework::PlatformChoice Decide(const Case& c) {
    return framework::DecidePlatform(
        [&](const char* name) {
            const auto found = c.environment.find(name);
            return found != c.environment.end() ? found->second : std::string();
        },
        c.argument);
}

TEST(PlatformChoice, X11UnlessThePlayerChoseAndOnlyWithADisplay) {
    const Environment x11{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}};
    const Environment wayland{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"},
                              {"XDG_SESSION_TYPE", "wayland"}};
    // Takes the environment by value, so each call returns a modified copy, and nested calls stack
    // entries without changing the x11 and wayland bases.
    auto with = [](Environment environment, const char* name, const char* value) {
        environment[name] = value;
        return environment;
    };
    // Platform "xcb" is forced unless QT_QPA_PLATFORM or the argument already chose, and then it
    // is left empty. An input method comes from XMODIFIERS only outside an X11 session, only for
    // fcitx or ibus, and not when QT_IM_MODULE is set. A missing DISPLAY means no display, except
    // when offscreen was chosen.
    const Case cases[] = {
        {"an X11 session", x11, "", {"xcb", "", false}},
        // Wayland: through XWayland, with the input method the X11 side names
        {"a Wayland session", wayland, "", {"xcb", "", false}},
        {"Wayland with fcitx", with(wayland, "XMODIFIERS", "@im=fcitx"), "", {"xcb", "fcitx", false}},
        {"Wayland with ibus", with(wayland, "XMODIFIERS", "@im=ibus"), "", {"xcb", "ibus", false}},
        {"Wayland, an unknown method", with(wayland, "XMODIFIERS", "@im=none"), "", {"xcb", "", false}},
        {"Wayland, the method chosen", with(with(wayland, "XMODIFIERS", "@im=fcitx"), "QT_IM_MODULE", "ibus"),
         "", {"xcb", "", false}},
        {"a Wayland display without the session type",
         {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "w"}, {"XMODIFIERS", "@im=fcitx"}}, "",
         {"xcb", "fcitx", false}},
        {"an X11 session keeps its input method", with(x11, "XMODIFIERS", "@im=fcitx"), "",
         {"xcb", "", false}},
        // the player's choice stands
        {"a platform in the environment", with(wayland, "QT_QPA_PLATFORM", "wayland"), "",
         {"", "", false}},
        {"a platform argument", wayland, "wayland", {"", "", false}},
        {"offscreen without a display", {{"QT_QPA_PLATFORM", "offscreen"}}, "", {"", "", false}},
        // no X display: nothing to run on
        {"no display at all", {}, "", {"xcb", "", true}},
        {"Wayland without XWayland", {{"WAYLAND_DISPLAY", "w"}}, "", {"xcb", "", true}},
        {"xcb chosen without a display", {{"QT_QPA_PLATFORM", "xcb"}}, "", {"", "", true}},
    };
    // Each field is compared on its own, so a failure names which part of the choice went wrong.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const framework::PlatformChoice choice = Decide(c);
        EXPECT_EQ(choice.platform, c.expected.platform);
        EXPECT_EQ(choice.inputMethod, c.expected.inputMethod);
        EXPECT_EQ(choice.noDisplay, c.expected.noDisplay);
    }
}

}  // namespace
