/*
 * Turns virtual-key codes and stored boss-key values into the texts the dialog shows, and reads
 * the stored decimal text back into a value.
 */
#include "ui/BossKeyNames.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <limits>
#include <utility>

#include "framework/base/WinConst.h"

namespace {

// Names of the keys that are neither digits, letters, keypad digits nor
// function keys, by virtual-key code; the spellings are the ones players
// have always seen.
constexpr std::pair<UINT, const char*> kNames[] = {
    {8, "BackSpace"}, {9, "Tab"},        {12, "Clear"},    {13, "Enter"},   {19, "Pause"},
    {20, "Caplock"},  {27, "Esc"},       {32, "Space"},    {33, "PageUp"},  {34, "PageDown"},
    {35, "End"},      {36, "Home"},      {37, "Left"},     {38, "Up"},      {39, "Right"},
    {40, "Down"},     {44, "Print"},     {45, "Insert"},   {46, "Delete"},  {106, "Mutiply"},
    {107, "Add"},     {109, "Subtract"}, {110, "Decimal"}, {111, "Divide"}, {144, "Numlock"},
    {145, "SrcLk"},   {186, ";"},        {187, "="},       {188, ","},      {189, "-"},
    {190, "."},       {191, "/"},        {192, "`"},       {219, "["},      {220, "\\"},
    {221, "]"},       {222, "'"},
};

}  // namespace

std::string KeyDisplayName(UINT key) {
    // Digit and letter keys share their codes with their characters, so 'K' shows as K.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return std::string(1, static_cast<char>(key));
    // Codes 96 to 105 are the keypad digits: 99 shows as Num3.
    if (key >= 96 && key <= 105) return fmt::format("Num{}", key - 96);
    // Code 112 gives F1, and 123 gives F12.
    if (key >= 112 && key <= 123) return fmt::format("F{}", key - 111);
    const auto found = std::find_if(std::begin(kNames), std::end(kNames),
                                    [key](const auto& name) { return name.first == key; });
    return found != std::end(kNames) ? found->second : std::string();
}

std::string CombinationText(std::uint32_t value) {
    const UINT modifiers = value >> 16;
    std::string text;
    if ((modifiers & MOD_CONTROL) != 0) text += "Ctrl + ";
    if ((modifiers & MOD_ALT) != 0) text += "Alt + ";
    if ((modifiers & MOD_SHIFT) != 0) text += "Shift + ";
    // A value with no named key ends in "+ ", as "Ctrl + " does for a lone modifier.
    return text + KeyDisplayName(value & 0xFFFF);
}

std::uint32_t ParseBossKey(const std::string& text) {
    std::uint64_t value = 0;
    for (const char c : text) {
        // Reading stops at the first non-digit: "12x" gives 12, and a leading space or sign gives
        // 0.
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) break;
        // The 64-bit sum is clamped to the 32-bit maximum at each digit, so it never exceeds that
        // maximum times ten plus nine and cannot overflow; "99999999999" gives 4294967295.
        value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(c - '0'),
                                        std::numeric_limits<std::uint32_t>::max());
    }
    return static_cast<std::uint32_t>(value);
}
