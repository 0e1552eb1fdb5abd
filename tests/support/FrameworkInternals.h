#pragma once

// The framework's insides, for its tests and the benchmarks: the one door to
// what the client's own code cannot include (the check of the layers keeps it
// so).

#include "framework/drawing/detail/IconHandle.h"
#include "framework/drawing/detail/PictureStore.h"
#include "framework/drawing/detail/Resource.h"
#include "framework/drawing/detail/Surface.h"
#include "framework/platform/detail/KeySymbols.h"
#include "framework/platform/detail/PortalHotKeys.h"
#include "framework/windows/detail/VirtualKeys.h"
#include "framework/windows/detail/WindowHandle.h"
#include "framework/windows/host/ControlHost.h"
