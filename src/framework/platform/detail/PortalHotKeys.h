#pragma once

// Private to the framework: hot keys bound through the desktop's
// global-shortcuts portal (org.freedesktop.portal.GlobalShortcuts).

#include <memory>
#include <string>

#include "framework/platform/Services.h"

namespace framework {

// Each hot key is one shortcut in a portal session of its own, so that
// letting it go (closing the session) unbinds it. The portal is asked on the
// session bus, never waited for: every answer arrives on the UI thread later,
// is written to the log in one line, and is posted to the hot key's window as
// WM_HOTKEYBINDING. Where the portal cannot serve, the hot key is grabbed
// through `grabs` instead; while the portal holds it, it is not.
//
// A session ends with the portal (which is started on demand, and may be
// restarted) or when the desktop closes it: the key is grabbed at once, and a
// new session is made after a wait that doubles while they keep failing. Each
// session first lists what the desktop still holds for the program, and binds
// the key only when it is not there, so that the player is not asked again.
class PortalHotKeys {
public:
    explicit PortalHotKeys(IHotKeyService& grabs);
    ~PortalHotKeys();
    PortalHotKeys(const PortalHotKeys&) = delete;
    PortalHotKeys& operator=(const PortalHotKeys&) = delete;

    BOOL Bind(HWND hWnd, int id, UINT modifiers, UINT virtualKey, const std::string& description);
    BOOL Unbind(HWND hWnd, int id);
    BOOL GetBinding(HWND hWnd, int id, HOTKEYBINDING* binding) const;

    class Client;

private:
    std::unique_ptr<Client> m_client;
};

}  // namespace framework
