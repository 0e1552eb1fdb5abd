#pragma once

#include <cstdint>
#include <string>

#include "framework/WinDef.h"

// The boss key: one global hot key of the main window, Ctrl/Alt/Shift plus
// one key, stored in "QZConfig.ini" beside the executable. Its value holds
// the key's virtual-key code in the low 16 bits and the modifiers (MOD_ALT,
// MOD_CONTROL, MOD_SHIFT) in the high 16 bits; 0 is no boss key.

inline constexpr int BOSS_HOTKEY_ID = 119;

// Whether `value` has both a modifier and a key.
inline bool IsUsableBossKey(std::uint32_t value) { return (value >> 16) != 0 && (value & 0xFFFF) != 0; }

// The stored value; 0 for none, an empty or unreadable value.
std::uint32_t ReadBossKey();
// Stores `value` in decimal, or the empty text for 0.
void SaveBossKey(std::uint32_t value);
// Replaces the main window's boss key with `value`; false when the system
// refuses the combination, which then leaves none registered.
bool RegisterBossKey(std::uint32_t value);
void UnregisterBossKey();

// The name of a virtual-key code as the dialog shows it; empty for keys
// without one.
std::string KeyDisplayName(UINT virtualKey);
// The text of a value: "Ctrl + ", "Alt + " and "Shift + " for the modifiers
// it has, in that order, then the key's name.
std::string CombinationText(std::uint32_t value);
// The decimal value a stored text starts with; 0 for none.
std::uint32_t ParseBossKey(const std::string& text);
