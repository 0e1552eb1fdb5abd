/*
 * Checks that with no X11 display, registering a hot key fails and unregistering it then fails
 * too.
 */
#include <gtest/gtest.h>

#include "MessageRecorder.h"
#include "framework/platform/Platform.h"

namespace {

TEST(RealHotKeys, WithoutAnX11DisplayNothingRegisters) {
    MessageRecorder window(WM_HOTKEY);
    EXPECT_EQ(RegisterHotKey(window.m_hWnd, 119, MOD_CONTROL | MOD_ALT, 'Z'), FALSE);
    EXPECT_EQ(UnregisterHotKey(window.m_hWnd, 119), FALSE);
}

}  // namespace
