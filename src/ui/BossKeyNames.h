#pragma once

#include <cstdint>
#include <string>

#include "framework/base/WinDef.h"

// The boss key's texts: the names the dialog shows and the stored decimal
// value. Plain C++, apart from the window code that registers the key.

// The name of a virtual-key code as the dialog shows it; empty for keys
// without one.
std::string KeyDisplayName(UINT virtualKey);
// The text of a value: "Ctrl + ", "Alt + " and "Shift + " for the modifiers
// it has, in that order, then the key's name.
std::string CombinationText(std::uint32_t value);
// The decimal value a stored text starts with; 0 for none.
std::uint32_t ParseBossKey(const std::string& text);
