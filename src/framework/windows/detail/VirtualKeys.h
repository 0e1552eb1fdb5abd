#pragma once

// Private to the framework: the platform's key codes of the toolkit's keys.

#include <QKeyEvent>

#include "framework/base/WinDef.h"

namespace framework {

// The virtual-key code of a key press or release: the key as it stands on a
// US keyboard whatever Shift did to it (Shift+1 is the "1" key), keypad keys
// as the keypad's own codes. 0 for keys without a code.
UINT VirtualKeyOf(const QKeyEvent& event);

}  // namespace framework
