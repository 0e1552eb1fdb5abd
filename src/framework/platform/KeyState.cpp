/*
 * Reports only Control, Alt and Shift, as down or up, from the toolkit's live modifier query;
 * every other key reads as up.
 */
#include <QGuiApplication>

#include "framework/base/WinConst.h"
#include "framework/platform/Platform.h"

namespace {

struct ModifierKey {
    UINT virtualKey;
    Qt::KeyboardModifier modifier;
};

constexpr ModifierKey kModifierKeys[] = {
    {VK_CONTROL, Qt::ControlModifier},
    {VK_MENU, Qt::AltModifier},
    {VK_SHIFT, Qt::ShiftModifier},
};

// The high bit of a SHORT is set for a key that is down.
constexpr SHORT kDown = static_cast<SHORT>(0x8000);

}  // namespace

SHORT GetKeyState(int virtualKey) {
    for (const ModifierKey& key : kModifierKeys) {
        if (key.virtualKey != static_cast<UINT>(virtualKey)) continue;
        // Asks the display server, not the last event the toolkit saw.
        return QGuiApplication::queryKeyboardModifiers().testFlag(key.modifier) ? kDown : 0;
    }
    return 0;
}
