/*
 * Checks that GetKeyState reports Ctrl, Alt and Shift as the offscreen platform last saw them in
 * QTest key events, with only the held modifier down, and that keys outside the table answer zero.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

#include "framework/base/WinConst.h"
#include "framework/platform/Platform.h"

namespace {

// The down bit is the SHORT's top bit; 0x8000 exceeds SHORT's range, hence the cast.
constexpr SHORT kDown = static_cast<SHORT>(0x8000);

struct ModifierCase {
    const char* name;
    int virtualKey;
    Qt::KeyboardModifier modifier;
};

const ModifierCase kModifiers[] = {
    {"ctrl", VK_CONTROL, Qt::ControlModifier},
    {"alt", VK_MENU, Qt::AltModifier},
    {"shift", VK_SHIFT, Qt::ShiftModifier},
};

TEST(KeyState, NoModifierIsDownAtRest) {
    for (const ModifierCase& c : kModifiers) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetKeyState(c.virtualKey) & kDown, 0);
    }
}

// The offscreen platform knows the keyboard only from the key events it
// delivers: the modifiers of the last one are down.
TEST(KeyState, AModifierIsDownWhileItIsHeld) {
    QWindow window;
    window.show();
    for (const ModifierCase& held : kModifiers) {
        SCOPED_TRACE(held.name);
        QTest::keyPress(&window, Qt::Key_Z, held.modifier);
        for (const ModifierCase& other : kModifiers) {
            // Comparing table entries by address means exactly the held modifier reads as down.
            EXPECT_EQ((GetKeyState(other.virtualKey) & kDown) != 0, &other == &held) << other.name;
        }
        // A plain Z click makes the last event modifier-free, so the next pass starts with nothing
        // down.
        QTest::keyClick(&window, Qt::Key_Z);
    }
}

// F5 answers zero outright, not just a clear down bit.
TEST(KeyState, OtherKeysAnswerZero) { EXPECT_EQ(GetKeyState(VK_F5), 0); }

}  // namespace
