/*
 * Holds ctrl, alt and shift in turn on the test's X server through xdotool. While each is held,
 * only that one must read as down in GetKeyState, and after release none may.
 */
#include <gtest/gtest.h>

#include "X11Desktop.h"
#include "framework/base/WinConst.h"
#include "framework/platform/Platform.h"

namespace {

// GetKeyState's high-order bit marks a key that is down.
constexpr SHORT kDown = static_cast<SHORT>(0x8000);

TEST(X11KeyState, AModifierIsDownWhileTheKeyboardHoldsIt) {
    const struct {
        const char* key;
        int virtualKey;
    } modifiers[] = {{"ctrl", VK_CONTROL}, {"alt", VK_MENU}, {"shift", VK_SHIFT}};
    for (const auto& held : modifiers) {
        SCOPED_TRACE(held.key);
        ASSERT_TRUE(Xdotool({"keydown", held.key}));
        for (const auto& other : modifiers) {
            EXPECT_EQ((GetKeyState(other.virtualKey) & kDown) != 0, &other == &held) << other.key;
        }
        ASSERT_TRUE(Xdotool({"keyup", held.key}));
        EXPECT_EQ(GetKeyState(held.virtualKey) & kDown, 0);
    }
}

}  // namespace
