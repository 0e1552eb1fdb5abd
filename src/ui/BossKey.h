#pragma once

#include <cstdint>
#include <string>

#include "ui/BossKeyNames.h"

// The boss key: one global hot key of the main window, Ctrl/Alt/Shift plus
// one key, stored in "QZConfig.ini" beside the executable. Its value holds
// the key's virtual-key code in the low 16 bits and the modifiers (MOD_ALT,
// MOD_CONTROL, MOD_SHIFT) in the high 16 bits; 0 is no boss key.

inline constexpr int BOSS_HOTKEY_ID = 119;

// Whether `value` has both a modifier and a key.
inline bool IsUsableBossKey(std::uint32_t value) { return (value >> 16) != 0 && (value & 0xFFFF) != 0; }

// The stored value; 0 for none, an empty or unreadable value.
std::uint32_t ReadBossKey();
// Stores `value` in decimal, or the empty text for 0; false when the
// settings file cannot be written (its folder may not be the player's).
bool SaveBossKey(std::uint32_t value);
// The settings file the boss key is stored in.
std::string BossKeySettingsFile();
// Replaces the main window's boss key with `value`; false when the system
// refuses the combination, which then leaves none registered. Where the
// desktop binds it (a Wayland session's portal), the answer comes later, as
// WM_HOTKEYBINDING to the main window: true means asked.
bool RegisterBossKey(std::uint32_t value);
// One line for the player on how the desktop bound the boss key: the
// trigger it reports, that it is still asked, or that it cannot bind it and
// the command to bind in its settings instead; empty for a key grab.
std::string BossKeyBindingLine();
void UnregisterBossKey();
