#pragma once

#include "framework/base/WinDef.h"

// The program's icon resource `resourceId`, or null when it has none. The
// tray keeps its own copy: the handle may be destroyed once it is set.
HICON LoadIcon(UINT resourceId);
// The program's own icon, its main frame's resource.
inline constexpr UINT IDR_MAINFRAME = 128;
BOOL DestroyIcon(HICON icon);

namespace framework {

// The size of a window's icon on the platform, in pixels each way.
inline constexpr int kIconSize = 32;

}  // namespace framework
