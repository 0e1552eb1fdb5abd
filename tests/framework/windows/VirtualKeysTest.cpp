/*
 * Checks that framework::VirtualKeyOf gives the code of the physical key pressed, not of the
 * character that Shift made of it: a shifted exclamation mark yields the same code as digit 1, and
 * keypad keys yield codes apart from their main-row twins.
 */
#include "support/FrameworkInternals.h"

#include <gtest/gtest.h>

namespace {

TEST(VirtualKeys, AreTheKeysOfAUsKeyboardWhateverShiftDid) {
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        UINT code;
    } cases[] = {
        {Qt::Key_Z, Qt::ControlModifier, 'Z'},
        {Qt::Key_7, Qt::NoModifier, '7'},
        {Qt::Key_7, Qt::KeypadModifier, 0x67},
        {Qt::Key_Asterisk, Qt::KeypadModifier, 0x6A},
        {Qt::Key_Asterisk, Qt::ShiftModifier, '8'},
        {Qt::Key_Exclam, Qt::ShiftModifier, '1'},
        {Qt::Key_Slash, Qt::KeypadModifier, 0x6F},
        {Qt::Key_Question, Qt::ShiftModifier, 0xBF},
        {Qt::Key_Semicolon, Qt::NoModifier, 0xBA},
        {Qt::Key_BraceRight, Qt::ShiftModifier, 0xDD},
        {Qt::Key_F12, Qt::NoModifier, 0x7B},
        {Qt::Key_Enter, Qt::KeypadModifier, 0x0D},
        {Qt::Key_Home, Qt::KeypadModifier, 0x24},
        {Qt::Key_Pause, Qt::NoModifier, 0x13},
        {Qt::Key_ScrollLock, Qt::NoModifier, 0x91},
        {Qt::Key_Super_L, Qt::ControlModifier, 0x5B},
        {Qt::Key_MediaPlay, Qt::NoModifier, 0},
    };
    // A key with no mapping, such as media play, yields zero; a failing case prints its Qt key in
    // hex.
    for (const auto& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(framework::VirtualKeyOf(event), c.code) << std::hex << c.key;
    }
}

}  // namespace
