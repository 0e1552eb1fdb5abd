#pragma once

// Private to the framework: what windows hold of a platform service.

#include <functional>
#include <set>
#include <utility>

#include "framework/base/WinDef.h"

namespace framework {

// The registrations (hot keys, tray icons) windows hold, by window and id.
// When a window is destroyed, `release` lets go of each of its own, so that
// nothing outlives the window it was made for. Lives until the process ends.
class WindowRegistrations {
public:
    explicit WindowRegistrations(std::function<void(HWND, UINT)> release);
    WindowRegistrations(const WindowRegistrations&) = delete;
    WindowRegistrations& operator=(const WindowRegistrations&) = delete;

    void Add(HWND hWnd, UINT id) { m_held.insert({hWnd, id}); }
    void Remove(HWND hWnd, UINT id) { m_held.erase({hWnd, id}); }

private:
    void ReleaseAll(HWND hWnd);

    std::function<void(HWND, UINT)> m_release;
    std::set<std::pair<HWND, UINT>> m_held;
};

}  // namespace framework
