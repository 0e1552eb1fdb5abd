/*
 * Bodies of the recording doubles. Each records every call. The tray and hot-key doubles also keep
 * maps of what is in place, so later calls succeed or fail against them. Click and Press only post
 * messages to windows that CWnd::FromHandle still finds. They are delivered once a message loop
 * runs.
 */
#include "support/RecordingServices.h"

#include <algorithm>
#include <cstring>

#include "framework/windows/Wnd.h"

int RecordingMessageBox::MessageBox(HWND owner, const std::string& text, const std::string& caption,
                                    UINT type) {
    calls.push_back({owner, text, caption, type});
    if (whileShown) whileShown();
    return answer;
}

BOOL RecordingShell::ShellExecute(HWND hwnd, const std::string& operation, const std::string& file,
                                  const std::string& parameters, const std::string& directory,
                                  int showCommand) {
    calls.push_back({hwnd, operation, file, parameters, directory, showCommand});
    return TRUE;
}

BOOL RecordingFlash::FlashWindowEx(const FLASHWINFO& info) {
    calls.push_back(info);
    return FALSE;
}

BOOL RecordingTray::Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA& data) {
    // szTip need not end in a null, so its length is capped at the array.
    const std::string tip(data.szTip, strnlen(data.szTip, sizeof data.szTip));
    calls.push_back({message, data.uFlags, tip});
    const auto key = std::make_pair(data.hWnd, data.uID);
    const bool exists = icons.contains(key);
    // NIM_ADD needs the icon to be absent, and every other message needs it present. For example,
    // a second add or a modify of an unknown icon answers FALSE.
    if ((message == NIM_ADD) == exists) return FALSE;
    if (message == NIM_DELETE) {
        icons.erase(key);
        return TRUE;
    }
    // For NIM_ADD this creates the entry. Only the fields named in uFlags change, so a modify
    // leaves the others as they were.
    Icon& icon = icons[key];
    if ((data.uFlags & NIF_TIP) != 0) icon.tip = tip;
    if ((data.uFlags & NIF_ICON) != 0) icon.shown = data.hIcon != nullptr;
    if ((data.uFlags & NIF_MESSAGE) != 0) icon.callbackMessage = data.uCallbackMessage;
    return TRUE;
}

bool RecordingTray::Click(HWND hWnd, UINT id) {
    const auto found = icons.find({hWnd, id});
    CWnd* window = CWnd::FromHandle(hWnd);
    if (found == icons.end() || window == nullptr || found->second.callbackMessage == 0) {
        return false;
    }
    // wParam carries the icon id and lParam the mouse message.
    window->PostMessage(found->second.callbackMessage, id, WM_LBUTTONDOWN);
    return true;
}

BOOL RecordingHotKeys::RegisterHotKey(HWND hWnd, int id, UINT modifiers, UINT virtualKey) {
    const Combination combination{modifiers, virtualKey};
    // Registration fails when another program holds the combination, when any window here already
    // registered it, when the window is unknown, or when its window and id are already in use.
    const bool held = std::ranges::count(taken, combination) != 0 ||
                      std::ranges::any_of(registered, [&](const auto& entry) {
                          return entry.second == combination;
                      });
    if (CWnd::FromHandle(hWnd) == nullptr || held || registered.contains({hWnd, id})) {
        return FALSE;
    }
    registered[{hWnd, id}] = combination;
    return TRUE;
}

BOOL RecordingHotKeys::UnregisterHotKey(HWND hWnd, int id) {
    return registered.erase({hWnd, id}) != 0 ? TRUE : FALSE;
}

bool RecordingHotKeys::Press(Combination combination) {
    for (const auto& [owner, registeredCombination] : registered) {
        CWnd* window = CWnd::FromHandle(owner.first);
        if (registeredCombination != combination || window == nullptr) continue;
        // Registration keeps combinations unique, so at most one entry matches. lParam packs the
        // modifiers low and the key high.
        window->PostMessage(WM_HOTKEY, static_cast<WPARAM>(owner.second),
                            MAKELPARAM(static_cast<int>(combination.modifiers),
                                       static_cast<int>(combination.virtualKey)));
        return true;
    }
    return false;
}
