#pragma once

// Private to the browser host: the engine's view as the control that fills a
// browser window.

#include "framework/windows/Occ.h"

class BrowserPage;

// The class id of the web-browser control, as templates and CreateControl name it.
inline constexpr const char* kWebBrowserClsid = "{8856F961-340A-11D0-A96B-00C04FD705A2}";

// Fills the freshly created window `control` with a browser view that follows
// the window's size. What the site's host UI handler asks for applies to it.
bool CreateWebBrowserControl(HWND control, COleControlSite* site);

// The page of the browser in window `control`, or null when the window is
// gone or holds no browser.
BrowserPage* BrowserPageOf(HWND control);
