/*
 * Drives framework::DecideDrawing from a table of cases, each with a fake environment lookup and a
 * fake list of X server extensions. It checks the software decision and that the reason's wording
 * agrees with it.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/toolkit/Toolkit.h"

namespace {

using Environment = std::map<std::string, std::string>;
using Extensions = std::vector<std::string>;

// An X server as Xvfb is: GLX in software, no direct rendering.
const Extensions kXvfb = {"BIG-REQUESTS", "GLX", "MIT-SHM", "RANDR", "RENDER", "XFIXES"};

// software is the expected decision: true means drawing in software rather than on the GPU.
struct Case {
    const char* name;
    Environment environment;
    Extensions extensions;
    bool software;
};

TEST(DrawingChoice, TheGpuOnlyWhereTheMachineHasOneAndThePlayerDidNotSayOtherwise) {
    const Environment x11{{"QT_QPA_PLATFORM", "xcb"}};
    // Takes the environment by value and returns a copy with one variable added, so the shared x11
    // map stays unchanged for the other cases.
    auto with = [](Environment environment, const char* name, const char* value) {
        environment[name] = value;
        return environment;
    };
    // "other flags only" shows that matching is by whole flag: --disable-gpu-foo does not count as
    // --disable-gpu, so the GPU stays on.
    const Case cases[] = {
        // the X server tells
        {"software GL only (Xvfb, a virtual machine)", x11, kXvfb, true},
        {"direct rendering", x11, {"GLX", "DRI3", "Present"}, false},
        {"older direct rendering", x11, {"GLX", "DRI2"}, false},
        {"NVIDIA's own GL", x11, {"GLX", "NV-GLX", "NV-CONTROL"}, false},
        {"no extensions at all", x11, {}, true},
        // the player's choice stands
        {"GPU off in the engine's flags", with(x11, "QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"),
         {"DRI3"}, true},
        {"a GL of the player's choosing", with(x11, "QTWEBENGINE_CHROMIUM_FLAGS", "--use-gl=desktop"),
         kXvfb, false},
        {"the blocklist ignored", with(x11, "QTWEBENGINE_CHROMIUM_FLAGS", "--ignore-gpu-blocklist"),
         kXvfb, false},
        {"other flags only", with(x11, "QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu-foo --lang=zh-CN"),
         {"DRI3"}, false},
        {"software GL asked for", with(x11, "LIBGL_ALWAYS_SOFTWARE", "1"), {"DRI3"}, true},
        {"software GL turned off", with(x11, "LIBGL_ALWAYS_SOFTWARE", "0"), {"DRI3"}, false},
        // not X11: the engine decides
        {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const framework::DrawingChoice choice = framework::DecideDrawing(
            [&](const char* name) {
                const auto found = c.environment.find(name);
                // An absent variable comes back as an empty string, so DecideDrawing cannot tell
                // absent from empty.
                return found != c.environment.end() ? found->second : std::string();
            },
            [&] { return c.extensions; });
        EXPECT_EQ(choice.software, c.software);
        // The reason must start with 软件 exactly when the software path is chosen.
        EXPECT_EQ(choice.reason.starts_with("软件"), c.software) << choice.reason;
    }
}

}  // namespace
