#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "framework/base/WinConst.h"
#include "framework/platform/Services.h"
#include "framework/platform/detail/KeySymbols.h"
#include "framework/platform/detail/PortalHotKeys.h"
#include "framework/platform/detail/ServiceSlot.h"
#include "framework/platform/detail/WindowRegistrations.h"
#include "framework/toolkit/Toolkit.h"
#include "framework/toolkit/detail/X11.h"
#include "framework/windows/detail/PostedMessages.h"
#include "framework/windows/detail/WindowHandle.h"

namespace {

// The key of the keyboard that gives `keysym`, or 0 when none does.
xcb_keycode_t KeycodeOf(xcb_connection_t* connection, xcb_keysym_t keysym) {
    // The keyboard's unused keys have no symbol: they must not match.
    if (keysym == XCB_NO_SYMBOL) return 0;
    const std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(connection), &xcb_key_symbols_free);
    const framework::XcbReply<xcb_keycode_t> keycodes(xcb_key_symbols_get_keycode(symbols.get(), keysym));
    return keycodes != nullptr ? keycodes.get()[0] : 0;
}

constexpr UINT kModifiers = MOD_ALT | MOD_CONTROL | MOD_SHIFT;
constexpr std::uint16_t kModifierMasks = XCB_MOD_MASK_1 | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

std::uint16_t MaskOf(UINT modifiers) {
    return static_cast<std::uint16_t>(((modifiers & MOD_ALT) != 0 ? XCB_MOD_MASK_1 : 0) |
                                      ((modifiers & MOD_CONTROL) != 0 ? XCB_MOD_MASK_CONTROL : 0) |
                                      ((modifiers & MOD_SHIFT) != 0 ? XCB_MOD_MASK_SHIFT : 0));
}

// CapsLock and NumLock (on Mod2 in every stock keymap) add to the state of a
// press; a hot key is grabbed with each of their combinations so that it
// works whatever they are.
constexpr std::uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                        XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// A key grab of the whole screen, made through the toolkit's connection.
struct Grab {
    xcb_keycode_t keycode = 0;
    std::uint16_t mask = 0;
    friend bool operator==(const Grab&, const Grab&) = default;
};

void Release(xcb_connection_t* connection, const Grab& grab) {
    for (std::uint16_t lock : kLockMasks) {
        xcb_ungrab_key(connection, grab.keycode, framework::X11Root(connection), grab.mask | lock);
    }
    xcb_flush(connection);
}

// Whether the server granted every variant of the grab. Another client
// holding one refuses it; then none of them is kept.
bool Take(xcb_connection_t* connection, const Grab& grab) {
    std::vector<xcb_void_cookie_t> requests;
    for (std::uint16_t lock : kLockMasks) {
        requests.push_back(xcb_grab_key_checked(connection, 1, framework::X11Root(connection), grab.mask | lock,
                                                grab.keycode, XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC));
    }
    bool granted = true;
    for (xcb_void_cookie_t request : requests) {
        const framework::XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, request));
        granted = granted && error == nullptr;
    }
    if (!granted) Release(connection, grab);
    return granted;
}

// Grabs the hot keys on the X server's root window and turns their presses,
// which the toolkit's connection receives, into WM_HOTKEY for their windows.
class XcbHotKeys final : public framework::IHotKeyService, public QAbstractNativeEventFilter {
public:
    XcbHotKeys() { QCoreApplication::instance()->installNativeEventFilter(this); }

    BOOL RegisterHotKey(HWND hWnd, int id, UINT modifiers, UINT virtualKey) override {
        xcb_connection_t* connection = framework::X11Connection();
        if (connection == nullptr || !framework::IsLiveWindow(hWnd) ||
            (modifiers & ~kModifiers) != 0 || m_hotKeys.contains({hWnd, id})) {
            return FALSE;
        }
        const Grab grab{KeycodeOf(connection, framework::KeysymOf(virtualKey)), MaskOf(modifiers)};
        // The server lets a client grab again what it holds already: a second
        // hot key on the same keys is refused here.
        if (grab.keycode == 0 || Find(grab) != m_hotKeys.end() || !Take(connection, grab)) {
            return FALSE;
        }
        m_hotKeys[{hWnd, id}] = HotKey{grab, modifiers, virtualKey};
        return TRUE;
    }

    BOOL UnregisterHotKey(HWND hWnd, int id) override {
        const auto found = m_hotKeys.find({hWnd, id});
        if (found == m_hotKeys.end()) return FALSE;
        Release(framework::X11Connection(), found->second.grab);
        m_hotKeys.erase(found);
        return TRUE;
    }

    bool Holds(HWND hWnd, int id) const { return m_hotKeys.contains({hWnd, id}); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != XCB_KEY_PRESS) return false;
        const auto* press = static_cast<const xcb_key_press_event_t*>(message);
        const auto found =
            Find(Grab{press->detail, static_cast<std::uint16_t>(press->state & kModifierMasks)});
        if (found == m_hotKeys.end()) return false;
        const auto& [owner, hotKey] = *found;
        framework::PostWindowMessage(
            owner.first, WM_HOTKEY, static_cast<WPARAM>(owner.second),
            MAKELPARAM(static_cast<int>(hotKey.modifiers), static_cast<int>(hotKey.virtualKey)));
        return true;
    }

private:
    struct HotKey {
        Grab grab;
        UINT modifiers;
        UINT virtualKey;
    };

    using HotKeys = std::map<std::pair<HWND, int>, HotKey>;

    HotKeys::const_iterator Find(const Grab& grab) const {
        return std::ranges::find(
            m_hotKeys, grab, [](const HotKeys::value_type& entry) { return entry.second.grab; });
    }

    HotKeys m_hotKeys;
};

// Key grabs on X11. On a Wayland session, where a grab reaches the client only
// while it has the focus, the keys bound (BindHotKey) go through the
// desktop's portal instead, which falls back to the grabs where it cannot
// serve; keys merely registered are grabbed there too.
class DesktopHotKeys final : public framework::IHotKeyService {
public:
    DesktopHotKeys() {
        const auto variable = [](const char* name) {
            return qEnvironmentVariable(name).toStdString();
        };
        if (framework::IsWaylandSession(variable)) {
            m_portal = std::make_unique<framework::PortalHotKeys>(m_grabs);
        }
    }

    BOOL RegisterHotKey(HWND hWnd, int id, UINT modifiers, UINT virtualKey) override {
        if (m_portal != nullptr && m_portal->GetBinding(hWnd, id, nullptr)) return FALSE;
        return m_grabs.RegisterHotKey(hWnd, id, modifiers, virtualKey);
    }

    BOOL UnregisterHotKey(HWND hWnd, int id) override {
        if (m_portal != nullptr && m_portal->Unbind(hWnd, id)) return TRUE;
        return m_grabs.UnregisterHotKey(hWnd, id);
    }

    BOOL BindHotKey(HWND hWnd, int id, UINT modifiers, UINT virtualKey,
                    const std::string& description) override {
        if (m_portal == nullptr) return RegisterHotKey(hWnd, id, modifiers, virtualKey);
        if (m_grabs.Holds(hWnd, id)) return FALSE;
        return m_portal->Bind(hWnd, id, modifiers, virtualKey, description);
    }

    BOOL GetHotKeyBinding(HWND hWnd, int id, HOTKEYBINDING* binding) override {
        if (m_portal != nullptr && m_portal->GetBinding(hWnd, id, binding)) return TRUE;
        if (!m_grabs.Holds(hWnd, id)) return FALSE;
        if (binding != nullptr) *binding = HOTKEYBINDING{HKB_GRABBED, {}};
        return TRUE;
    }

private:
    XcbHotKeys m_grabs;
    std::unique_ptr<framework::PortalHotKeys> m_portal;
};

framework::ServiceSlot<framework::IHotKeyService> g_slot;

framework::IHotKeyService& Service() { return g_slot.Get<DesktopHotKeys>(); }

framework::WindowRegistrations& Registrations() {
    static framework::WindowRegistrations registrations([](HWND hWnd, UINT id) {
        Service().UnregisterHotKey(hWnd, static_cast<int>(id));
    });
    return registrations;
}

}  // namespace

void framework::SetService(IHotKeyService* service) { g_slot.Install(service); }

BOOL RegisterHotKey(HWND hWnd, int id, UINT modifiers, UINT virtualKey) {
    if (!Service().RegisterHotKey(hWnd, id, modifiers, virtualKey)) return FALSE;
    Registrations().Add(hWnd, static_cast<UINT>(id));
    return TRUE;
}

BOOL UnregisterHotKey(HWND hWnd, int id) {
    Registrations().Remove(hWnd, static_cast<UINT>(id));
    return Service().UnregisterHotKey(hWnd, id);
}

BOOL BindHotKey(HWND hWnd, int id, UINT modifiers, UINT virtualKey,
                const std::string& description) {
    if (!Service().BindHotKey(hWnd, id, modifiers, virtualKey, description)) return FALSE;
    Registrations().Add(hWnd, static_cast<UINT>(id));
    return TRUE;
}

BOOL GetHotKeyBinding(HWND hWnd, int id, HOTKEYBINDING* binding) {
    return Service().GetHotKeyBinding(hWnd, id, binding);
}
