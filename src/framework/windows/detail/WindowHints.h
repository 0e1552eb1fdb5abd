#pragma once

// Private to the framework: what the window manager and other programs are
// told of a window.

#include "framework/base/WinDef.h"

namespace framework {

// Gives a top-level window of a registered class that class as the instance
// name of its X11 WM_CLASS; nothing without an X server.
void ApplyWindowClassHint(HWND hWnd);

// Keeps a shown owned window off the taskbar, as the platform does; nothing
// without an X server.
void KeepOffTheTaskbar(HWND hWnd);

}  // namespace framework
