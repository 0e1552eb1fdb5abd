/*
 * Turns a toolkit key event into a virtual-key code, or 0 for a key with none. Letters, digits and
 * function keys are worked out by their offset from the first key of their run. Other keys are
 * looked up in three tables, and the keypad modifier picks which of the last two applies. For
 * example, Key_F3 gives VK_F1 + 2, and Key_7 gives '7' off the keypad and 0x60 + 7 on it.
 */
#include "framework/windows/detail/VirtualKeys.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "framework/base/WinConst.h"

namespace {

using KeyCode = std::pair<int, UINT>;

// Keys that are the same on the keypad and off it, and the keys only one of
// them has.
constexpr KeyCode kKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},         {Qt::Key_Backtab, 0x09},
    {Qt::Key_Clear, 0x0C},     {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT}, {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},
    {Qt::Key_Pause, 0x13},     {Qt::Key_CapsLock, 0x14},    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, 0x20},     {Qt::Key_PageUp, 0x21},      {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},       {Qt::Key_Home, 0x24},        {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},        {Qt::Key_Right, 0x27},       {Qt::Key_Down, 0x28},
    {Qt::Key_Print, 0x2C},     {Qt::Key_Insert, 0x2D},      {Qt::Key_Delete, 0x2E},
    {Qt::Key_Meta, 0x5B},      {Qt::Key_Super_L, 0x5B},     {Qt::Key_Super_R, 0x5C},
    {Qt::Key_NumLock, 0x90},   {Qt::Key_ScrollLock, 0x91},
};

// The keypad's operators; off the keypad the same keys are punctuation.
constexpr KeyCode kKeypadKeys[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},  {Qt::Key_Minus, 0x6D},
    {Qt::Key_Period, 0x6E},   {Qt::Key_Comma, 0x6E}, {Qt::Key_Slash, 0x6F},
};

// Punctuation by the key that carries it on a US keyboard, shifted or not,
// and the digits' shifted symbols.
constexpr KeyCode kPunctuation[] = {
    {Qt::Key_Semicolon, 0xBA},  {Qt::Key_Colon, 0xBA},        {Qt::Key_Equal, 0xBB},
    {Qt::Key_Plus, 0xBB},       {Qt::Key_Comma, 0xBC},        {Qt::Key_Less, 0xBC},
    {Qt::Key_Minus, 0xBD},      {Qt::Key_Underscore, 0xBD},   {Qt::Key_Period, 0xBE},
    {Qt::Key_Greater, 0xBE},    {Qt::Key_Slash, 0xBF},        {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},  {Qt::Key_AsciiTilde, 0xC0},   {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB},  {Qt::Key_Backslash, 0xDC},    {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_QuoteDbl, 0xDE},   {Qt::Key_Exclam, '1'},        {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},  {Qt::Key_Dollar, '4'},        {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'},     {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},   {Qt::Key_ParenRight, '0'},
};

// Searches in a straight line and answers the first match, so where a table lists a key twice the
// earlier entry wins. An absent key answers 0, which callers read as "no code".
template <std::size_t N>
UINT Find(const KeyCode (&table)[N], int key) {
    const auto found =
        std::find_if(std::begin(table), std::end(table), [key](const KeyCode& k) { return k.first == key; });
    return found != std::end(table) ? found->second : 0;
}

}  // namespace

namespace framework {

UINT VirtualKeyOf(const QKeyEvent& event) {
    const int key = event.key();
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    // The toolkit numbers its letter keys in order, like 'A' to 'Z', so one offset maps the whole
    // run.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return (keypad ? 0x60 : '0') + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    // Keys in kKeys map the same with or without the keypad modifier, so keypad Enter gives
    // VK_RETURN too.
    if (const UINT code = Find(kKeys, key); code != 0) return code;
    // The same key differs by table: Key_Plus gives 0x6B on the keypad and 0xBB off it, and
    // Key_Asterisk gives 0x6A or '8'.
    return keypad ? Find(kKeypadKeys, key) : Find(kPunctuation, key);
}

}  // namespace framework
