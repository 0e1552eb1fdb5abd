#pragma once

#include <string>

#include "framework/platform/Platform.h"

// The services behind the platform calls that reach outside the program: a
// person answering a box, the desktop's browser, tray and window list, the
// keyboard of the whole system. Each has a real implementation, used unless
// another is installed; tests install recording ones.

namespace framework {

class IMessageBoxService {
public:
    virtual ~IMessageBoxService() = default;
    virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                           UINT type) = 0;
};

class IShellService {
public:
    virtual ~IShellService() = default;
    virtual BOOL ShellExecute(HWND hwnd, const std::string& operation, const std::string& file,
                              const std::string& parameters, const std::string& directory,
                              int showCommand) = 0;
};

class ITrayService {
public:
    virtual ~ITrayService() = default;
    virtual BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA& data) = 0;
    virtual BOOL IsTrayAvailable() = 0;
};

class IHotKeyService {
public:
    virtual ~IHotKeyService() = default;
    virtual BOOL RegisterHotKey(HWND hWnd, int id, UINT modifiers, UINT virtualKey) = 0;
    virtual BOOL UnregisterHotKey(HWND hWnd, int id) = 0;
    // Where the desktop takes key grabs, binding is registering.
    virtual BOOL BindHotKey(HWND hWnd, int id, UINT modifiers, UINT virtualKey,
                            const std::string& /*description*/) {
        return RegisterHotKey(hWnd, id, modifiers, virtualKey);
    }
    // A service that only grabs keys knows no more than that.
    virtual BOOL GetHotKeyBinding(HWND /*hWnd*/, int /*id*/, HOTKEYBINDING* /*binding*/) {
        return FALSE;
    }
};

class IFlashService {
public:
    virtual ~IFlashService() = default;
    virtual BOOL FlashWindowEx(const FLASHWINFO& info) = 0;
};

// Puts `service` in place of the real implementation, or the real one back
// for null. Set once at start-up, before a window calls the service; the
// caller keeps `service` alive while it is installed.
void SetService(IMessageBoxService* service);
void SetService(IShellService* service);
void SetService(ITrayService* service);
void SetService(IHotKeyService* service);
void SetService(IFlashService* service);

}  // namespace framework
