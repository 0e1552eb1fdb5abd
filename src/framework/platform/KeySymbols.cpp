/*
 * Maps virtual-key codes to X keysyms and to key names, and builds a shortcut trigger string such
 * as "CTRL+SHIFT+z" from modifiers and a key. Every lookup goes through RunOf, which finds the
 * table run holding the code; KeysymOf and KeysymName then work from the code's offset within that
 * run.
 */
#include "framework/platform/detail/KeySymbols.h"

#include <X11/keysym.h>

#include "framework/base/WinConst.h"

namespace {

// Virtual-key codes and the X keysyms of the same keys, in runs of
// consecutive codes; `names` names each key of a run that has no rule of its
// own (letters, digits, keypad digits and function keys have one).
struct KeyRun {
    // Inclusive bounds: a run covers lastVirtualKey - firstVirtualKey + 1 codes.
    UINT firstVirtualKey;
    UINT lastVirtualKey;
    // Keysyms of a run are consecutive too, so the offset from the first code gives the keysym.
    std::uint32_t firstKeysym;
    const char* names[6];
};

// Runs ascend and never overlap, so at most one run holds any code; codes in the gaps (0x0A, 0x2A,
// 0x88 and so on) have no keysym and no name.
constexpr KeyRun kKeyRuns[] = {
    {0x08, 0x09, XK_BackSpace, {"BackSpace", "Tab"}},
    {0x0C, 0x0C, XK_Clear, {"Clear"}},
    {0x0D, 0x0D, XK_Return, {"Return"}},
    {0x13, 0x13, XK_Pause, {"Pause"}},
    {0x14, 0x14, XK_Caps_Lock, {"Caps_Lock"}},
    {0x1B, 0x1B, XK_Escape, {"Escape"}},
    {0x20, 0x20, XK_space, {"space"}},
    {0x21, 0x23, XK_Prior, {"Prior", "Next", "End"}},
    {0x24, 0x24, XK_Home, {"Home"}},
    {0x25, 0x28, XK_Left, {"Left", "Up", "Right", "Down"}},
    {0x2C, 0x2C, XK_Print, {"Print"}},
    {0x2D, 0x2D, XK_Insert, {"Insert"}},
    {0x2E, 0x2E, XK_Delete, {"Delete"}},
    {'0', '9', XK_0, {}},
    {'A', 'Z', XK_a, {}},
    {0x60, 0x69, XK_KP_0, {}},
    {0x6A, 0x6F, XK_KP_Multiply,
     {"KP_Multiply", "KP_Add", "KP_Separator", "KP_Subtract", "KP_Decimal", "KP_Divide"}},
    {0x70, 0x87, XK_F1, {}},
    {0x90, 0x90, XK_Num_Lock, {"Num_Lock"}},
    {0x91, 0x91, XK_Scroll_Lock, {"Scroll_Lock"}},
    {0xBA, 0xBA, XK_semicolon, {"semicolon"}},
    {0xBB, 0xBB, XK_equal, {"equal"}},
    {0xBC, 0xBC, XK_comma, {"comma"}},
    {0xBD, 0xBD, XK_minus, {"minus"}},
    {0xBE, 0xBE, XK_period, {"period"}},
    {0xBF, 0xBF, XK_slash, {"slash"}},
    {0xC0, 0xC0, XK_grave, {"grave"}},
    {0xDB, 0xDB, XK_bracketleft, {"bracketleft"}},
    {0xDC, 0xDC, XK_backslash, {"backslash"}},
    {0xDD, 0xDD, XK_bracketright, {"bracketright"}},
    {0xDE, 0xDE, XK_apostrophe, {"apostrophe"}},
};

const KeyRun* RunOf(UINT virtualKey) {
    for (const KeyRun& run : kKeyRuns) {
        // Linear scan: the table is short.
        if (virtualKey >= run.firstVirtualKey && virtualKey <= run.lastVirtualKey) return &run;
    }
    return nullptr;
}

}  // namespace

namespace framework {

std::uint32_t KeysymOf(UINT virtualKey) {
    const KeyRun* run = RunOf(virtualKey);
    // Keysym by offset: 'C' (0x43) is offset 2 in the 'A'..'Z' run, giving XK_a + 2, the
    // lower-case c. A code in no run answers 0.
    return run != nullptr ? run->firstKeysym + (virtualKey - run->firstVirtualKey) : 0;
}

std::string KeysymName(UINT virtualKey) {
    const KeyRun* run = RunOf(virtualKey);
    if (run == nullptr) return {};
    const UINT offset = virtualKey - run->firstVirtualKey;
    // A named run indexes `names` by offset; the offset never exceeds its six entries.
    if (run->names[0] != nullptr) return run->names[offset];
    switch (run->firstKeysym) {
        case XK_KP_0:
            // 0x63 is offset 3 from 0x60, giving "KP_3".
            return "KP_" + std::to_string(offset);
        case XK_F1:
            // 0x70 gives "F1"; 0x87, offset 23, gives "F24".
            return "F" + std::to_string(offset + 1);
        default:  // digits and letters name themselves
            // The keysyms of '0'..'9' and 'a'..'z' equal their ASCII codes, so letters come out
            // lower case.
            return std::string(1, static_cast<char>(run->firstKeysym + offset));
    }
}

std::string ShortcutTrigger(UINT modifiers, UINT virtualKey) {
    const std::string key = KeysymName(virtualKey);
    // A key with no name yields an empty trigger, whatever the modifiers.
    if (key.empty()) return {};
    std::string trigger;
    // The prefix order is always CTRL, ALT, SHIFT, whichever bits are set.
    if ((modifiers & MOD_CONTROL) != 0) trigger += "CTRL+";
    if ((modifiers & MOD_ALT) != 0) trigger += "ALT+";
    if ((modifiers & MOD_SHIFT) != 0) trigger += "SHIFT+";
    return trigger + key;
}

}  // namespace framework
