/*
 * Declares the message numbers, style bits, commands and codes the framework uses, as typed
 * constants with the platform's values. Some are bit flags combined with |, others plain codes
 * compared for equality. A few are range bounds (WM_KEYFIRST to WM_KEYLAST, WM_MOUSEFIRST to
 * WM_MOUSELAST) for testing a message by range.
 */
#pragma once

#include "framework/base/WinDef.h"

// Message numbers, styles and codes, with the platform's own values so that
// tables, logs and external programs see the numbers they expect.

// Window messages.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_CTLCOLOR = 0x0019;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_QUERYDRAGICON = 0x0037;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCHITTEST = 0x0084;
// Equal to WM_KEYDOWN: a message m is a key message when WM_KEYFIRST <= m <= WM_KEYLAST, a range
// that includes WM_CHAR (0x0102) and WM_SYSKEYUP (0x0105).
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_KEYLAST = 0x0109;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
// Equal to WM_MOUSEMOVE; WM_MOUSELEAVE (0x02A3) lies above WM_MOUSELAST (0x020E), so a range test
// does not count it as a mouse message.
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_MOUSELAST = 0x020E;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr UINT WM_HOTKEY = 0x0312;
inline constexpr UINT WM_FORWARDMSG = 0x037F;
// A program's own messages are numbered from here up; WM_USER + 1 is 0x0401.
inline constexpr UINT WM_USER = 0x0400;
// A message a control receives back from its parent, as the old framework
// reflected notifications to the control that caused them.
inline constexpr UINT WM_REFLECT_BASE = 0xBC00;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Two bits, WS_BORDER (0x00800000) and 0x00400000, so testing for a caption needs (style &
// WS_CAPTION) == WS_CAPTION; style & WS_CAPTION alone is also true for a window with only a
// border.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// Same bit as WS_MAXIMIZEBOX (0x00010000), so a style test alone cannot tell the two apart.
inline constexpr DWORD WS_TABSTOP = 0x00010000;
// WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX: 0x00C00000 +
// 0x00080000 + 0x00040000 + 0x00020000 + 0x00010000 = 0x00CF0000.
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
// Dialog styles are bits of the low word; DS_SETFONT | DS_MODALFRAME | DS_FIXEDSYS gives 0x00C8.
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
inline constexpr DWORD WS_EX_LAYERED = 0x00080000;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
// These are exclusive codes, not bits: SW_SHOWNORMAL | SW_SHOWNOACTIVATE is 5, which is SW_SHOW, a
// different command.
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// SetWindowPos flags.
inline constexpr UINT SWP_NOSIZE = 0x0001;
// The SWP_ flags combine with |: SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER is 0x0007, a call that
// changes neither size, position nor stacking.
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Hit-test codes.
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
// The edge and corner codes run without a gap from 10 to 17, HTLEFT to HTBOTTOMRIGHT.
inline constexpr LRESULT HTLEFT = 10;
inline constexpr LRESULT HTRIGHT = 11;
inline constexpr LRESULT HTTOP = 12;
inline constexpr LRESULT HTTOPLEFT = 13;
inline constexpr LRESULT HTTOPRIGHT = 14;
inline constexpr LRESULT HTBOTTOM = 15;
inline constexpr LRESULT HTBOTTOMLEFT = 16;
inline constexpr LRESULT HTBOTTOMRIGHT = 17;

// System commands.
inline constexpr UINT SC_SIZE = 0xF000;
inline constexpr UINT SC_MOVE = 0xF010;
inline constexpr UINT SC_MINIMIZE = 0xF020;
inline constexpr UINT SC_MAXIMIZE = 0xF030;
inline constexpr UINT SC_CLOSE = 0xF060;
inline constexpr UINT SC_RESTORE = 0xF120;

// Activation states of WM_ACTIVATE.
inline constexpr UINT WA_INACTIVE = 0;
inline constexpr UINT WA_ACTIVE = 1;
inline constexpr UINT WA_CLICKACTIVE = 2;

// Virtual keys.
inline constexpr UINT VK_RETURN = 0x0D;
// VK_MENU is the Alt key.
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_F1 = 0x70;
// Function keys are consecutive: VK_F5 is VK_F1 + 4.
inline constexpr UINT VK_F5 = 0x74;
inline constexpr UINT VK_PROCESSKEY = 0xE5;

// Modifiers of a hot key.
inline constexpr UINT MOD_ALT = 0x1;
// Modifier bits combine: Ctrl+Shift is MOD_CONTROL | MOD_SHIFT = 0x6.
inline constexpr UINT MOD_CONTROL = 0x2;
inline constexpr UINT MOD_SHIFT = 0x4;

// Answers of dialogs and message boxes.
inline constexpr UINT IDOK = 1;
inline constexpr UINT IDCANCEL = 2;
inline constexpr UINT IDYES = 6;
inline constexpr UINT IDNO = 7;

// Button notifications and owner-draw states.
inline constexpr UINT BN_CLICKED = 0;
// A bit of the item state, tested with &, not compared for equality.
inline constexpr UINT ODS_SELECTED = 0x0001;

// SetWindowLong / SetClassLong indexes.
inline constexpr int GWL_HWNDPARENT = -8;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GCL_STYLE = -26;

// Class styles.
inline constexpr DWORD CS_VREDRAW = 0x0001;
inline constexpr DWORD CS_HREDRAW = 0x0002;
inline constexpr DWORD CS_DBLCLKS = 0x0008;
inline constexpr DWORD CS_SAVEBITS = 0x0800;

// RedrawWindow flags.
inline constexpr UINT RDW_INVALIDATE = 0x0001;
// These combine: RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW is 0x0105.
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_UPDATENOW = 0x0100;

// TrackMouseEvent.
inline constexpr DWORD TME_LEAVE = 0x00000002;
// All bits set: the system's default hover time, not a count of milliseconds.
inline constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;

// Cursors.
inline constexpr UINT IDC_ARROW = 32512;
inline constexpr UINT IDC_SIZENWSE = 32642;
inline constexpr UINT IDC_SIZENESW = 32643;
inline constexpr UINT IDC_SIZEWE = 32644;
inline constexpr UINT IDC_SIZENS = 32645;

// WM_SETICON sizes.
inline constexpr WPARAM ICON_SMALL = 0;
// Used as the wParam of WM_SETICON to choose which of the two icons is set.
inline constexpr WPARAM ICON_BIG = 1;
