#pragma once

// Private to the framework: the keys of virtual-key codes, as X11 and the
// desktop's shortcut settings name them.

#include <cstdint>
#include <string>

#include "framework/base/WinDef.h"

namespace framework {

// The X keysym of the key `virtualKey` names (lower case for letters), or 0
// (no symbol) for a code without one.
std::uint32_t KeysymOf(UINT virtualKey);

// The name of that keysym in the shortcut syntax of the desktop's portals
// (xkbcommon's names: "z", "F5", "KP_7", "Return"); empty without one.
std::string KeysymName(UINT virtualKey);

// Modifiers (MOD_ALT, MOD_CONTROL, MOD_SHIFT) and a key in that syntax:
// "CTRL+ALT+z"; empty for a key without a name.
std::string ShortcutTrigger(UINT modifiers, UINT virtualKey);

}  // namespace framework
