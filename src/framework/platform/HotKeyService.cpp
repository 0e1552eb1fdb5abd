#include <X11/keysym.h>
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
#include "framework/platform/detail/ServiceSlot.h"
#include "framework/platform/detail/WindowRegistrations.h"
#include "framework/toolkit/detail/X11.h"
#include "framework/windows/detail/PostedMessages.h"
#include "framework/windows/detail/WindowHandle.h"

namespace {

// Virtual-key codes and the X keysyms of the same keys, in runs of
// consecutive codes.
struct KeyRun {
    UINT firstVirtualKey;
    UINT lastVirtualKey;
    xcb_keysym_t firstKeysym;
};

constexpr KeyRun kKeyRuns[] = {
    {0x08, 0x09, XK_BackSpace},  // and Tab
    {0x0C, 0x0C, XK_Clear},
    {0x0D, 0x0D, XK_Return},
    {0x13, 0x13, XK_Pause},
    {0x14, 0x14, XK_Caps_Lock},
    {0x1B, 0x1B, XK_Escape},
    {0x20, 0x20, XK_space},
    {0x21, 0x23, XK_Prior},  // Next, End
    {0x24, 0x24, XK_Home},
    {0x25, 0x28, XK_Left},  // Up, Right, Down
    {0x2C, 0x2C, XK_Print},
    {0x2D, 0x2D, XK_Insert},
    {0x2E, 0x2E, XK_Delete},
    {'0', '9', XK_0},
    {'A', 'Z', XK_a},
    {0x60, 0x69, XK_KP_0},         // keypad digits
    {0x6A, 0x6F, XK_KP_Multiply},  // Add, Separator, Subtract, Decimal, Divide
    {0x70, 0x87, XK_F1},           // to F24
    {0x90, 0x90, XK_Num_Lock},
    {0x91, 0x91, XK_Scroll_Lock},
    {0xBA, 0xBA, XK_semicolon},
    {0xBB, 0xBB, XK_equal},
    {0xBC, 0xBC, XK_comma},
    {0xBD, 0xBD, XK_minus},
    {0xBE, 0xBE, XK_period},
    {0xBF, 0xBF, XK_slash},
    {0xC0, 0xC0, XK_grave},
    {0xDB, 0xDB, XK_bracketleft},
    {0xDC, 0xDC, XK_backslash},
    {0xDD, 0xDD, XK_bracketright},
    {0xDE, 0xDE, XK_apostrophe},
};

xcb_keysym_t KeysymOf(UINT virtualKey) {
    for (const KeyRun& run : kKeyRuns) {
        if (virtualKey >= run.firstVirtualKey && virtualKey <= run.lastVirtualKey) {
            return run.firstKeysym + (virtualKey - run.firstVirtualKey);
        }
    }
    return XCB_NO_SYMBOL;
}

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
        const Grab grab{KeycodeOf(connection, KeysymOf(virtualKey)), MaskOf(modifiers)};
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

framework::ServiceSlot<framework::IHotKeyService> g_slot;

framework::IHotKeyService& Service() { return g_slot.Get<XcbHotKeys>(); }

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
