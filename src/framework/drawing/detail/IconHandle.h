#pragma once

// Private to the framework: what stands behind an icon handle.

#include <QIcon>

#include "framework/base/WinDef.h"

struct HICON__ {
    QIcon icon;
};
