/*
 * Holds window and id registrations, and hands each id of a destroyed window to the release
 * callback before forgetting it.
 */
#include "framework/platform/detail/WindowRegistrations.h"

#include "framework/windows/detail/WindowHandle.h"

namespace framework {

WindowRegistrations::WindowRegistrations(std::function<void(HWND, UINT)> release)
    : m_release(std::move(release)) {
    OnWindowDestroyed([this](HWND hWnd) { ReleaseAll(hWnd); });
}

void WindowRegistrations::ReleaseAll(HWND hWnd) {
    // Held pairs sort by window and then by id, so this reaches the window's first id.
    auto entry = m_held.lower_bound({hWnd, 0});
    while (entry != m_held.end() && entry->first == hWnd) {
        m_release(hWnd, entry->second);
        entry = m_held.erase(entry);
    }
}

}  // namespace framework
