#pragma once

// Private to the framework: messages queued through the toolkit's event loop.

#include "framework/base/WinDef.h"

namespace framework {

// Queues the message for the UI thread; safe from any thread. It is sent when
// the event loop reaches it, if the window still exists then.
void PostWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace framework
