#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/platform/Services.h"
#include "support/RecordingProcess.h"

// Test doubles for the platform services whose real effect cannot happen in a
// test: a person answering a box, the system browser opening, the taskbar
// flashing, a key pressed anywhere on the desktop. Each one is installed in
// place of the real service while it exists and writes down every call.

template <class Interface>
class InstalledDouble : public Interface {
public:
    InstalledDouble() { framework::SetService(static_cast<Interface*>(this)); }
    ~InstalledDouble() override { framework::SetService(static_cast<Interface*>(nullptr)); }
    InstalledDouble(const InstalledDouble&) = delete;
    InstalledDouble& operator=(const InstalledDouble&) = delete;
};

class RecordingMessageBox : public InstalledDouble<framework::IMessageBoxService> {
public:
    struct Call {
        HWND owner;
        std::string text;
        std::string caption;
        UINT type;
    };
    std::vector<Call> calls;
    // What the person answers every box.
    int answer = IDOK;
    // What goes on while the box is up, before the person answers: a box runs
    // a nested event loop, in which anything may happen to its owner.
    std::function<void()> whileShown;

    int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                   UINT type) override;
};

class RecordingShell : public InstalledDouble<framework::IShellService> {
public:
    struct Call {
        HWND hwnd;
        std::string operation;
        std::string file;
        std::string parameters;
        std::string directory;
        int showCommand;
    };
    std::vector<Call> calls;

    // Answers TRUE: the desktop took it.
    BOOL ShellExecute(HWND hwnd, const std::string& operation, const std::string& file,
                      const std::string& parameters, const std::string& directory,
                      int showCommand) override;
};

class RecordingFlash : public InstalledDouble<framework::IFlashService> {
public:
    std::vector<FLASHWINFO> calls;

    // Answers FALSE, as for a window that was not active.
    BOOL FlashWindowEx(const FLASHWINFO& info) override;
};

// Keeps the icons as the real service does, one per window and id, and
// writes down every call; Click stands for the player clicking an icon.
class RecordingTray : public InstalledDouble<framework::ITrayService> {
public:
    struct Call {
        DWORD message;
        UINT flags;
        std::string tip;
    };
    struct Icon {
        std::string tip;
        bool shown = false;
        UINT callbackMessage = 0;
    };
    std::vector<Call> calls;
    // The icons there now, by window and id.
    std::map<std::pair<HWND, UINT>, Icon> icons;
    // Whether the desktop has a tray.
    bool available = true;

    BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA& data) override;
    BOOL IsTrayAvailable() override { return available ? TRUE : FALSE; }

    // Posts the icon's callback message with a left click, as the real tray
    // does; false when there is no such icon or it has no callback message.
    bool Click(HWND hWnd, UINT id);
};

// Keeps the registrations as the real service does, without touching the
// keyboard; Press stands for the player pressing a combination.
class RecordingHotKeys : public InstalledDouble<framework::IHotKeyService> {
public:
    struct Combination {
        UINT modifiers;
        UINT virtualKey;
        friend bool operator==(const Combination&, const Combination&) = default;
    };
    // What is registered now, by window and id.
    std::map<std::pair<HWND, int>, Combination> registered;
    // Combinations another program holds: registering one of them fails.
    std::vector<Combination> taken;

    BOOL RegisterHotKey(HWND hWnd, int id, UINT modifiers, UINT virtualKey) override;
    BOOL UnregisterHotKey(HWND hWnd, int id) override;

    // Posts WM_HOTKEY to the window that registered `combination`, as the
    // system does; false when none did.
    bool Press(Combination combination);
};
