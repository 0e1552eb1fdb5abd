#include <QApplication>
#include <QSystemTrayIcon>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "framework/base/WinConst.h"
#include "framework/drawing/detail/IconHandle.h"
#include "framework/platform/Services.h"
#include "framework/platform/detail/ServiceSlot.h"
#include "framework/platform/detail/StatusNotifierItems.h"
#include "framework/toolkit/Toolkit.h"
#include "framework/platform/detail/WindowRegistrations.h"
#include "framework/windows/detail/PostedMessages.h"

namespace {

// One icon per window and id, each a toolkit tray icon. The toolkit icons are
// children of the application so that they go with it. With a session bus,
// each icon is also an item for a panel's StatusNotifierWatcher, which
// follows the panel through its restarts; the toolkit's own icon shows only
// while the bus has said that no panel shows the item, so that a panel that
// shows both (or the toolkit's own item, which it makes where a panel was
// there at its first icon) sees each icon once.
class QtTray final : public framework::ITrayService {
public:
    QtTray() {
        if (framework::SessionBusKnown()) {
            m_items = std::make_unique<framework::StatusNotifierItems>(
                [this](HWND hWnd, UINT id) { Clicked({hWnd, id}); },
                [this] { ShowToolkitIcons(); });
        }
    }

    BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA& data) override {
        const Key key{data.hWnd, data.uID};
        const auto found = m_icons.find(key);
        const bool exists = found != m_icons.end();
        if (message == NIM_ADD && !exists) return Apply(Add(key), data);
        if (message == NIM_MODIFY && exists) return Apply(found->second, data);
        if (message != NIM_DELETE || !exists) return FALSE;
        delete found->second.icon;
        m_icons.erase(found);
        if (m_items != nullptr) m_items->Remove(key.first, key.second);
        return TRUE;
    }

    // Whether any icon is shown now, as a panel's item or in an X11 tray:
    // the toolkit's icon has a place on the screen only in the latter.
    BOOL IsTrayAvailable() override {
        for (const auto& [key, entry] : m_icons) {
            if (ItemShown(key) == true || !entry.icon->geometry().isEmpty()) return TRUE;
        }
        return FALSE;
    }

private:
    using Key = std::pair<HWND, UINT>;
    struct Icon {
        QSystemTrayIcon* icon = nullptr;
        UINT callbackMessage = 0;
    };

    Icon& Add(const Key& key) {
        auto* icon = new QSystemTrayIcon(QApplication::instance());
        QObject::connect(icon, &QSystemTrayIcon::activated, icon,
                         [this, key](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::Trigger) Clicked(key);
                         });
        return m_icons[key] = Icon{icon, 0};
    }

    BOOL Apply(Icon& entry, const NOTIFYICONDATA& data) {
        if ((data.uFlags & NIF_MESSAGE) != 0) entry.callbackMessage = data.uCallbackMessage;
        if ((data.uFlags & NIF_ICON) != 0) {
            entry.icon->setIcon(data.hIcon != nullptr ? data.hIcon->icon : QIcon());
        }
        if ((data.uFlags & NIF_TIP) != 0) {
            entry.icon->setToolTip(
                QString::fromUtf8(data.szTip, qsizetype(strnlen(data.szTip, sizeof data.szTip))));
        }
        if (m_items != nullptr && !entry.icon->icon().isNull()) {
            m_items->Set(data.hWnd, data.uID, entry.icon->icon(), entry.icon->toolTip());
        }
        ShowToolkitIcon({data.hWnd, data.uID}, entry);
        return TRUE;
    }

    // Without an item, or with one no panel shows; without an X11 tray the
    // toolkit keeps it out of sight.
    void ShowToolkitIcon(const Key& key, Icon& entry) const {
        entry.icon->setVisible(!entry.icon->icon().isNull() && ItemShown(key) == false);
    }

    void ShowToolkitIcons() {
        for (auto& [key, entry] : m_icons) ShowToolkitIcon(key, entry);
    }

    // Nothing while the bus has not said yet.
    std::optional<bool> ItemShown(const Key& key) const {
        if (m_items == nullptr) return false;
        return m_items->Shown(key.first, key.second);
    }

    void Clicked(const Key& key) const {
        const auto found = m_icons.find(key);
        if (found == m_icons.end() || found->second.callbackMessage == 0) return;
        framework::PostWindowMessage(key.first, found->second.callbackMessage, key.second,
                                     WM_LBUTTONDOWN);
    }

    std::map<Key, Icon> m_icons;
    std::unique_ptr<framework::StatusNotifierItems> m_items;
};

framework::ServiceSlot<framework::ITrayService> g_slot;

framework::ITrayService& Service() { return g_slot.Get<QtTray>(); }

framework::WindowRegistrations& Icons() {
    static framework::WindowRegistrations icons([](HWND hWnd, UINT id) {
        NOTIFYICONDATA data;
        data.cbSize = sizeof data;
        data.hWnd = hWnd;
        data.uID = id;
        Service().Shell_NotifyIcon(NIM_DELETE, data);
    });
    return icons;
}

}  // namespace

void framework::SetService(ITrayService* service) { g_slot.Install(service); }

BOOL Shell_NotifyIcon(DWORD message, NOTIFYICONDATA* data) {
    if (data == nullptr || !Service().Shell_NotifyIcon(message, *data)) return FALSE;
    if (message == NIM_ADD) Icons().Add(data->hWnd, data->uID);
    if (message == NIM_DELETE) Icons().Remove(data->hWnd, data->uID);
    return TRUE;
}

BOOL IsTrayAvailable() { return Service().IsTrayAvailable(); }
