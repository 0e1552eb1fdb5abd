#pragma once

#include <string>

#include "framework/windows/Wnd.h"

// The wrapper through which the client creates the web-browser control and
// drives it. Calls made while the wrapper has no window do nothing. The
// engine's calls do not fail: an address that cannot be loaded shows the
// engine's error page.
// A page whose renderer process ends abnormally (a crash, a kill, the
// out-of-memory killer) is logged and loads the address last given to
// Navigate2 again; another such end within a minute shows a local page with
// a reload button instead. A page whose renderers do not start at all tries
// that address again after 30 s, 2 min, then every 10 min; meanwhile the
// window shows a panel of the client's own that says so and when the next
// try comes, with a button that tries at once.
class CWebBrowser2 : public CWnd {
public:
    // Operations

    // Creates the control as a child window. The class name and the context
    // are not used.
    BOOL Create(const std::string& className, const std::string& windowName, DWORD style,
                const CRect& rect, CWnd* parent, UINT id, void* context = nullptr);
    // Names the page in the log ("game", "chat", "login"); kept for the
    // control Create makes too.
    void SetPageName(const std::string& name);
    // Starts loading `url` and returns at once. It is the address the page
    // comes back to when its renderer dies, even when BeforeNavigate2
    // cancels it.
    void Navigate2(const std::string& url);
    // Stops a navigation in progress.
    void Stop();
    // TRUE keeps the page's script dialogs from showing.
    void SetSilent(BOOL silent);
    // Reloads the current page; in place of the local page, loads the
    // address last given to Navigate2.
    void Refresh();

    // Mutes every page of the program, each keeping the muted state it had,
    // or gives each that state back.
    static void MuteAllPages(BOOL mute);

private:
    std::string m_pageName;
};
