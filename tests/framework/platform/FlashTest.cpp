/*
 * Checks FlashWindowEx twice over: the real call on a hidden recorder window, and the call while a
 * RecordingFlash object is alive, which writes each request into its `calls` instead.
 * ThreeTrayFlashes builds the one request both paths use.
 */
#include <gtest/gtest.h>

#include "MessageRecorder.h"
#include "framework/platform/Platform.h"
#include "support/RecordingServices.h"

namespace {

// Asks for three flashes of the taskbar entry alone (FLASHW_TRAY), for the given window.
FLASHWINFO ThreeTrayFlashes(HWND hwnd) {
    FLASHWINFO info;
    info.cbSize = sizeof(info);
    info.hwnd = hwnd;
    info.dwFlags = FLASHW_TRAY;
    info.uCount = 3;
    return info;
}

// A freshly created hidden recorder is not the active window, so the real call answers FALSE.
TEST(RealFlash, AWindowThatIsNotActiveAnswersFalse) {
    MessageRecorder window;
    FLASHWINFO info = ThreeTrayFlashes(window.m_hWnd);
    EXPECT_EQ(FlashWindowEx(&info), FALSE);
}

TEST(RealFlash, AWindowThatIsGoneFails) {
    MessageRecorder window;
    FLASHWINFO info = ThreeTrayFlashes(window.m_hWnd);
    // The handle is destroyed before the call, so FlashWindowEx gets a window that no longer
    // exists.
    window.DestroyWindow();
    EXPECT_EQ(FlashWindowEx(&info), FALSE);
}

TEST(RecordingFlash, WritesDownTheRequest) {
    MessageRecorder window;
    RecordingFlash flashes;
    FLASHWINFO info = ThreeTrayFlashes(window.m_hWnd);
    FlashWindowEx(&info);
    // Exactly one call recorded, and each field arrives as the helper set it.
    ASSERT_EQ(flashes.calls.size(), 1u);
    EXPECT_EQ(flashes.calls[0].cbSize, sizeof(FLASHWINFO));
    EXPECT_EQ(flashes.calls[0].hwnd, window.m_hWnd);
    EXPECT_EQ(flashes.calls[0].dwFlags, FLASHW_TRAY);
    EXPECT_EQ(flashes.calls[0].uCount, 3u);
    EXPECT_EQ(flashes.calls[0].dwTimeout, 0u);
}

}  // namespace
