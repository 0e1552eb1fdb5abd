/*
 * Runs one set of hot key rules as a typed suite against two worlds: the real X11 service, where
 * xdotool types the keys and a second X client competes for grabs, and the RecordingHotKeys
 * double, which the test drives directly. Each test registers through RegisterHotKey on a
 * MessageRecorder that keeps only WM_HOTKEY, then presses and waits for the message. TearDown
 * unregisters both ids, so each test starts with nothing held. RealHotKeys adds checks only the X
 * server can answer: a grab covers every CapsLock/NumLock state, and a refusal or an
 * unregistration leaves no grab behind.
 */
#include <gtest/gtest.h>

#include "MessageRecorder.h"
#include "X11Desktop.h"
#include "framework/platform/Platform.h"
#include "support/RecordingServices.h"

namespace {

// Two ids let one window hold two registrations at once.
constexpr int BOSS_HOTKEY_ID = 119;
constexpr int kOtherId = 120;

// A combination, as the client registers it, as xdotool types it and as the
// X server grabs it.
struct Combination {
    const char* keys;
    UINT modifiers;
    UINT virtualKey;
    // keysym and mask are the X form of the same combination, used by the other client to grab it;
    // the mask carries no lock bits, which kLockMasks adds.
    xcb_keysym_t keysym;
    std::uint16_t mask;
};

constexpr auto kCtrl = XCB_MOD_MASK_CONTROL;
// Alt is X's Mod1 in these masks.
constexpr auto kAlt = XCB_MOD_MASK_1;
constexpr auto kShift = XCB_MOD_MASK_SHIFT;

const Combination kCtrlAltZ{"ctrl+alt+z", MOD_CONTROL | MOD_ALT, 'Z', XK_z, kCtrl | kAlt};
const Combination kCtrlF1{"ctrl+F1", MOD_CONTROL, 0x70, XK_F1, kCtrl};

// 0x70, 0x74, 0x22 and 0xBA are the Win32 virtual key codes of F1, F5, Next and the semicolon key;
// the rows cover letters, digits, function keys, punctuation and navigation, with one to three
// modifiers.
const Combination kCombinations[] = {
    kCtrlAltZ,
    kCtrlF1,
    {"ctrl+alt+shift+F5", MOD_CONTROL | MOD_ALT | MOD_SHIFT, 0x74, XK_F5, kCtrl | kAlt | kShift},
    {"ctrl+alt+7", MOD_CONTROL | MOD_ALT, '7', XK_7, kCtrl | kAlt},
    {"ctrl+shift+semicolon", MOD_CONTROL | MOD_SHIFT, 0xBA, XK_semicolon, kCtrl | kShift},
    {"alt+Next", MOD_ALT, 0x22, XK_Next, kAlt},
};

// CapsLock and NumLock (Mod2), each combination of them.
const std::uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                    XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// The real service on the X server: xdotool presses keys, another client
// holds combinations.
class X11World {
public:
    // True only when xdotool ran; whether a message arrives is checked separately.
    bool Press(const Combination& c) { return Xdotool({"key", c.keys}); }
    // A grab by another X client, so the server refuses it to this one.
    bool TakeElsewhere(const Combination& c) { return other.Grab(c.keysym, c.mask); }

    OtherX11Client other;
};

// The recording double, which the test drives directly.
class RecordedWorld {
public:
    // The double decides from its own table whether the press reaches a window.
    bool Press(const Combination& c) { return m_hotKeys.Press({c.modifiers, c.virtualKey}); }
    bool TakeElsewhere(const Combination& c) {
        // Listing the combination as taken is how the double refuses it; this always succeeds.
        m_hotKeys.taken.push_back({c.modifiers, c.virtualKey});
        return true;
    }

private:
    RecordingHotKeys m_hotKeys;
};

// What every implementation of the hot key service does.
template <class World>
class HotKeys : public ::testing::Test {
protected:
    // The return values are ignored: most tests leave one or neither id registered.
    void TearDown() override {
        UnregisterHotKey(window.m_hWnd, BOSS_HOTKEY_ID);
        UnregisterHotKey(window.m_hWnd, kOtherId);
    }

    BOOL Register(const Combination& c, int id = BOSS_HOTKEY_ID) {
        return RegisterHotKey(window.m_hWnd, id, c.modifiers, c.virtualKey);
    }

    World world;
    MessageRecorder window{WM_HOTKEY};
};

using Worlds = ::testing::Types<X11World, RecordedWorld>;
TYPED_TEST_SUITE(HotKeys, Worlds);

TYPED_TEST(HotKeys, APressArrivesAsWmHotKeyWithIdAndCombination) {
    for (const Combination& c : kCombinations) {
        SCOPED_TRACE(c.keys);
        // Each pass reads received[0], so the previous combination's message must go.
        this->window.received.clear();
        ASSERT_EQ(this->Register(c), TRUE);
        ASSERT_TRUE(this->world.Press(c));
        ASSERT_TRUE(this->window.WaitFor(1));
        EXPECT_EQ(this->window.received[0].wParam, WPARAM{BOSS_HOTKEY_ID});
        // MAKELPARAM puts the modifiers in the low word and the virtual key in the high word.
        EXPECT_EQ(this->window.received[0].lParam, MAKELPARAM(c.modifiers, c.virtualKey));
        // Freed inside the loop, since the next combination reuses the same id.
        EXPECT_EQ(UnregisterHotKey(this->window.m_hWnd, BOSS_HOTKEY_ID), TRUE);
    }
}

TYPED_TEST(HotKeys, ASecondHotKeyUnderTheSameIdFails) {
    ASSERT_EQ(this->Register(kCtrlAltZ), TRUE);
    // The id is taken on this window, so a different combination under it is refused.
    EXPECT_EQ(this->Register(kCtrlF1), FALSE);
}

TYPED_TEST(HotKeys, TheSameCombinationUnderAnotherIdFails) {
    ASSERT_EQ(this->Register(kCtrlAltZ), TRUE);
    EXPECT_EQ(this->Register(kCtrlAltZ, kOtherId), FALSE);
}

TYPED_TEST(HotKeys, ACombinationAnotherProgramHoldsFails) {
    ASSERT_TRUE(this->world.TakeElsewhere(kCtrlAltZ));
    EXPECT_EQ(this->Register(kCtrlAltZ), FALSE);
}

TYPED_TEST(HotKeys, UnregisteringWhatWasNeverRegisteredFails) {
    EXPECT_EQ(UnregisterHotKey(this->window.m_hWnd, BOSS_HOTKEY_ID), FALSE);
}

TYPED_TEST(HotKeys, AnUnregisteredHotKeyCanBeRegisteredAgain) {
    ASSERT_EQ(this->Register(kCtrlAltZ), TRUE);
    ASSERT_EQ(UnregisterHotKey(this->window.m_hWnd, BOSS_HOTKEY_ID), TRUE);
    EXPECT_EQ(this->Register(kCtrlAltZ), TRUE);
}

TYPED_TEST(HotKeys, AnUnregisteredHotKeyNoLongerArrives) {
    ASSERT_EQ(this->Register(kCtrlAltZ), TRUE);
    ASSERT_EQ(this->Register(kCtrlF1, kOtherId), TRUE);
    ASSERT_EQ(UnregisterHotKey(this->window.m_hWnd, BOSS_HOTKEY_ID), TRUE);
    // The result is not checked; only what reaches the window is.
    this->world.Press(kCtrlAltZ);
    // The other hot key, pressed after it, marks the end of what can arrive.
    ASSERT_TRUE(this->world.Press(kCtrlF1));
    ASSERT_TRUE(this->window.WaitFor(1));
    // Had the unregistered press arrived, it would come first with BOSS_HOTKEY_ID.
    EXPECT_EQ(this->window.received.size(), 1u);
    EXPECT_EQ(this->window.received[0].wParam, WPARAM{kOtherId});
}

TYPED_TEST(HotKeys, AWindowThatIsGoneCannotRegister) {
    MessageRecorder gone(WM_HOTKEY);
    // The handle is kept so the call gets it after the window is gone.
    const HWND handle = gone.m_hWnd;
    gone.DestroyWindow();
    EXPECT_EQ(RegisterHotKey(handle, BOSS_HOTKEY_ID, kCtrlAltZ.modifiers, kCtrlAltZ.virtualKey),
              FALSE);
}

TYPED_TEST(HotKeys, ADestroyedWindowLetsGoOfItsHotKeys) {
    {
        // The window is destroyed at the end of this block with its hot key still registered.
        MessageRecorder gone(WM_HOTKEY);
        ASSERT_EQ(RegisterHotKey(gone.m_hWnd, BOSS_HOTKEY_ID, kCtrlAltZ.modifiers,
                                 kCtrlAltZ.virtualKey),
                  TRUE);
    }
    // The combination is free again, and its presses reach the window holding it now.
    ASSERT_EQ(this->Register(kCtrlAltZ), TRUE);
    ASSERT_TRUE(this->world.Press(kCtrlAltZ));
    ASSERT_TRUE(this->window.WaitFor(1));
    // The press goes to the live window, not the destroyed one.
    EXPECT_EQ(this->window.received[0].hwnd, this->window.m_hWnd);
}

// The real service's grabs, as the X server and other programs see them.
class RealHotKeys : public HotKeys<X11World> {
protected:
    OtherX11Client& Other() { return world.other; }
};

TEST_F(RealHotKeys, ArrivesWhateverTheLockKeys) {
    ASSERT_EQ(Register(kCtrlAltZ), TRUE);
    const struct {
        const char* key;
        std::uint16_t mask;
    } locks[] = {{"Caps_Lock", XCB_MOD_MASK_LOCK}, {"Num_Lock", XCB_MOD_MASK_2}};
    for (const auto& lock : locks) {
        SCOPED_TRACE(lock.key);
        window.received.clear();
        // The first press turns the lock on and KeyboardState confirms it; the second turns it off
        // again, so later cases and tests start unlocked.
        ASSERT_TRUE(Xdotool({"key", lock.key}));
        ASSERT_NE(Other().KeyboardState() & lock.mask, 0);
        EXPECT_TRUE(world.Press(kCtrlAltZ));
        EXPECT_TRUE(window.WaitFor(1));
        ASSERT_TRUE(Xdotool({"key", lock.key}));
        ASSERT_EQ(Other().KeyboardState() & lock.mask, 0);
    }
}

TEST_F(RealHotKeys, TheServerKeepsTheGrabForEveryLockState) {
    ASSERT_EQ(Register(kCtrlAltZ), TRUE);
    for (std::uint16_t lock : kLockMasks) {
        // The other client fails in all four lock states, so the registration grabbed every
        // variant.
        EXPECT_FALSE(Other().Grab(kCtrlAltZ.keysym, kCtrlAltZ.mask | lock)) << "lock " << lock;
    }
}

TEST_F(RealHotKeys, ARefusedRegistrationKeepsNoGrab) {
    // Another program holds the combination with CapsLock on only.
    ASSERT_TRUE(Other().Grab(kCtrlAltZ.keysym, kCtrlAltZ.mask | XCB_MOD_MASK_LOCK));
    ASSERT_EQ(Register(kCtrlAltZ), FALSE);
    for (std::uint16_t lock : kLockMasks) {
        // The CapsLock variant is the other client's own grab.
        if (lock == XCB_MOD_MASK_LOCK) continue;
        // Each remaining variant is free, so nothing the refused registration took stays held.
        EXPECT_TRUE(Other().Grab(kCtrlAltZ.keysym, kCtrlAltZ.mask | lock)) << "lock " << lock;
    }
}

TEST_F(RealHotKeys, UnregisteringReleasesTheGrab) {
    ASSERT_EQ(Register(kCtrlAltZ), TRUE);
    ASSERT_EQ(UnregisterHotKey(window.m_hWnd, BOSS_HOTKEY_ID), TRUE);
    for (std::uint16_t lock : kLockMasks) {
        EXPECT_TRUE(Other().Grab(kCtrlAltZ.keysym, kCtrlAltZ.mask | lock)) << "lock " << lock;
    }
}

// 0xFF has no X keysym, and 0x8 is Win32's MOD_WIN, which the service does not accept.
TEST_F(RealHotKeys, WhatTheKeyboardCannotTypeFails) {
    const struct {
        const char* name;
        UINT modifiers;
        UINT virtualKey;
    } cases[] = {
        {"a key with no X counterpart", MOD_CONTROL, 0xFF},
        {"the Windows key as modifier", MOD_CONTROL | 0x8, 'Z'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RegisterHotKey(window.m_hWnd, BOSS_HOTKEY_ID, c.modifiers, c.virtualKey), FALSE)
            << c.name;
    }
}

}  // namespace
