#pragma once

#include <string>

#include "framework/Wnd.h"

// The wrapper through which the client creates the web-browser control and
// drives it. Calls made while the wrapper has no window do nothing. The
// engine's calls do not fail: an address that cannot be loaded shows the
// engine's error page.
class CWebBrowser2 : public CWnd {
public:
    // Operations

    // Creates the control as a child window. The class name and the context
    // are not used.
    BOOL Create(const std::string& className, const std::string& windowName, DWORD style,
                const CRect& rect, CWnd* parent, UINT id, void* context = nullptr);
    // Starts loading `url` and returns at once.
    void Navigate2(const std::string& url);
    // Stops a navigation in progress.
    void Stop();
    // TRUE keeps the page's script dialogs from showing.
    void SetSilent(BOOL silent);
    // Reloads the current page.
    void Refresh();

    // Mutes every page of the program, each keeping the muted state it had,
    // or gives each that state back.
    static void MuteAllPages(BOOL mute);
};
