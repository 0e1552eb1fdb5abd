#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/WinConst.h"

// The platform calls the client's windows make, under the platform's names and
// with its numbers. Each goes to a service of Services.h: the real one, or a
// test double installed at start-up.

using SHORT = std::int16_t;

// Message boxes; their answers (IDOK, IDYES, IDNO) are in WinConst.h.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;

// Shows a modal box with `caption` as its title, the buttons, icon and default
// button `type` names, over `owner` (may be null); answers the button chosen.
// Closing the box answers as its only or its "no" button.
int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

// Opens `file` the way the desktop opens it: an address in the system
// browser. `operation` is "open" or empty (the same); an empty `directory`
// is the current one. The desktop decides how the browser's window shows, and
// `parameters` are not passed to the program it opens. Answers TRUE when the
// desktop took it (the platform answers a value above 32 then).
BOOL ShellExecute(HWND hwnd, const std::string& operation, const std::string& file,
                  const std::string& parameters, const std::string& directory, int showCommand);

// Notification-area (tray) icons.
inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;
inline constexpr UINT NIF_MESSAGE = 0x1;
inline constexpr UINT NIF_ICON = 0x2;
inline constexpr UINT NIF_TIP = 0x4;

// One tray icon, named by its window and id. uFlags says which of the
// message, icon and tip apply. cbSize keeps the platform record's shape;
// nothing reads it.
struct NOTIFYICONDATA {
    DWORD cbSize = 0;
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = nullptr;
    // UTF-8 ending in a NUL: room for the platform's 127 UTF-16 units at up
    // to three bytes each. Whoever fills it applies that limit.
    char szTip[128 * 3] = {};
};

// Adds, modifies or deletes a tray icon. Adding one that exists fails, and so
// do modifying and deleting one that does not. A left click on the icon posts
// uCallbackMessage to hWnd with wParam uID and lParam WM_LBUTTONDOWN. Where the
// desktop has no tray, the icon is kept all the same, unseen, so the windows
// behave alike everywhere.
BOOL Shell_NotifyIcon(DWORD message, NOTIFYICONDATA* data);
// Whether a tray shows one of the program's icons now: a panel's
// StatusNotifierWatcher that took it (and has a host), or an X11 tray. Many
// desktops have neither, and a window hidden to the tray while none shows its
// icon could not be brought back. Answered from what the desktop last said,
// without waiting for it: no, until it has said.
BOOL IsTrayAvailable();

// Flashing a window's taskbar entry.
inline constexpr DWORD FLASHW_TRAY = 0x2;

struct FLASHWINFO {
    UINT cbSize = 0;
    HWND hwnd = nullptr;
    DWORD dwFlags = 0;
    UINT uCount = 0;
    // Milliseconds per flash; 0 is the cursor's blink rate.
    DWORD dwTimeout = 0;
};

// Draws the player's attention to the window's taskbar entry for uCount
// flashes (0: until it is activated), unless it is the active window.
// Answers whether it was active.
BOOL FlashWindowEx(FLASHWINFO* info);

// System-wide hot keys, with the modifiers of WinConst.h.

// Registers modifiers plus one key as hot key `id` of `hWnd`: every press,
// wherever the focus is, posts WM_HOTKEY to the window with wParam `id` and
// lParam MAKELPARAM(modifiers, virtualKey). Fails when another program or
// another hot key holds the combination, for a key with no counterpart on the
// keyboard, and when the window already has a hot key `id` (the platform would
// keep both; the client always unregisters first).
BOOL RegisterHotKey(HWND hWnd, int id, UINT modifiers, UINT virtualKey);
// Lets go of hot key `id` of `hWnd`, whether registered or bound.
BOOL UnregisterHotKey(HWND hWnd, int id);

// Hot keys the desktop binds. On a Wayland session a key grab reaches the
// program only while one of its windows has the focus; where the desktop's
// global-shortcuts portal is there, it binds the key for the program instead,
// and may ask the player or choose another trigger first, so the answer comes
// later. BindHotKey registers as RegisterHotKey does where the desktop takes
// key grabs (X11), and there answers as it does. Elsewhere it answers TRUE
// at once: the desktop is asked, with `description` as the words it shows the
// player, and each answer it gives then, or a change the player makes in the
// desktop's settings, posts WM_HOTKEYBINDING to the window with wParam `id`
// and lParam the binding's state; GetHotKeyBinding tells the rest. A press
// posts WM_HOTKEY as for a registered hot key. Where the desktop cannot bind
// it (no portal, or one without global shortcuts), the key is grabbed as on
// X11, and its state says that the desktop could not serve. A portal that
// goes away (restarted, or the session it made for the key ended) leaves the
// key grabbed until it binds it again.
inline constexpr UINT WM_HOTKEYBINDING = 0xC312;

inline constexpr DWORD HKB_GRABBED = 0;      // a key grab, as RegisterHotKey makes
inline constexpr DWORD HKB_PENDING = 1;      // the desktop was asked and has not answered
inline constexpr DWORD HKB_BOUND = 2;        // the desktop bound it; `trigger` says to what
inline constexpr DWORD HKB_REFUSED = 3;      // the desktop (or the player there) said no
inline constexpr DWORD HKB_NO_ANSWER = 4;    // no answer in time; one that comes later counts
inline constexpr DWORD HKB_UNAVAILABLE = 5;  // the desktop cannot bind keys: grabbed instead
inline constexpr DWORD HKB_INTERRUPTED = 6;  // the desktop lost it: grabbed until it binds it again

struct HOTKEYBINDING {
    DWORD state = HKB_GRABBED;
    // The desktop's own words for the key that triggers it (HKB_BOUND).
    std::string trigger;
};

BOOL BindHotKey(HWND hWnd, int id, UINT modifiers, UINT virtualKey, const std::string& description);
// How hot key `id` of `hWnd` stands; FALSE when the window has none.
BOOL GetHotKeyBinding(HWND hWnd, int id, HOTKEYBINDING* binding);

// The state of VK_CONTROL, VK_MENU (Alt) or VK_SHIFT at the time of the call:
// the high bit is set while the key is down. Other keys answer 0.
SHORT GetKeyState(int virtualKey);

// Windows of other programs. The private messages between the client and
// the game manager go as X client messages (see X11Windows.cpp).

// The first child of `parent`, a window of another program, after
// `childAfter` (null: from the first) whose class is `className`; null when
// there is none or `parent` is gone. The window name is not compared.
HWND FindWindowEx(HWND parent, HWND childAfter, const char* className, const char* windowName);
// Sends a message to a window: at once to one of the program's own, as a
// client message to one of another program's (which answers nothing: 0).
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Sends `message` to every top-level window of any program on the X display
// whose class name (the instance name of its WM_CLASS) starts with
// `classPrefix`, hidden ones too; answers how many got it, or -1 without a
// display. It makes a connection of its own: callable before the toolkit
// starts, and by a program that starts nothing else.
int SendMessageToClass(const std::string& classPrefix, UINT message, WPARAM wParam,
                       LPARAM lParam);

// Allows other programs to send `message` to a window of the program
// (`action` MSGFLT_ALLOW, the one action taken). A window takes no message
// from another program until it allows it; any other is dropped before it
// reaches a window. A wParam that is not 0 names a window of the sender: one
// handle per window and message, which each later message of that number
// points at the window it names.
inline constexpr DWORD MSGFLT_ALLOW = 1;
BOOL ChangeWindowMessageFilterEx(HWND hWnd, UINT message, DWORD action, void* changeFilterStruct);

// Screen metrics.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXMAXIMIZED = 61;
inline constexpr int SM_CYMAXIMIZED = 62;

// The primary screen's size, the size of a window's icon (32 pixels), the
// sizing frame of a window (4 pixels) and the
// size of a maximised window: the work area (the screen less the panels)
// plus a frame on each side, as on the platform. Other indexes answer 0.
int GetSystemMetrics(int index);

// System settings the client reads.
inline constexpr UINT SPI_GETWORKAREA = 0x30;

// SPI_GETWORKAREA: the primary screen's work area (the screen less the
// panels), in screen coordinates, into the CRect `param` points to. Other
// actions answer FALSE and change nothing.
BOOL SystemParametersInfo(UINT action, UINT uiParam, void* param, UINT winIni);

// The running program, as the self-update needs it. Each call that fails
// answers FALSE and leaves its reason for GetLastError.
inline constexpr DWORD DETACHED_PROCESS = 0x8;

// The full path of the running executable; empty when it cannot be read.
std::string GetModuleFileName();
// The full path of the running executable when the process started; it
// differs from GetModuleFileName once the file was renamed since.
std::string GetStartModuleFileName();
// Starts `application` without arguments as a program of its own, in a new
// session, with `environment` ("NAME=value" each) and this process's current
// directory, no descriptor open but 0, 1 and 2, and `passed` as its
// descriptor 3 when it is not -1; does not wait for it. FALSE when it could
// not be started: missing, not executable or not a program. `creationFlags`
// is DETACHED_PROCESS.
BOOL CreateProcess(const std::string& application, DWORD creationFlags,
                   const std::vector<std::string>& environment, int passed = -1);
// Ends the process at once with `exitCode`: no window is closed, nothing else
// runs.
void ExitProcess(UINT exitCode);
// The reason the last failed call of the calling thread gave: an errno value.
DWORD GetLastError();
// The process's id.
DWORD GetCurrentProcessId();
