#include <QApplication>
#include <QSystemTrayIcon>
#include <cstring>
#include <map>
#include <memory>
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
// children of the application so that they go with it. The toolkit chooses
// its tray once, at the first icon: where no panel's watcher was on the bus
// then, the icons are also offered as items to one that comes later, and
// while one is there the toolkit's own (X11) icons stay hidden, so that a
// panel that shows both sees each icon once.
class QtTray final : public framework::ITrayService {
public:
    QtTray() {
        if (framework::SessionBusKnown() && !framework::StatusNotifierHostNow()) {
            m_items = std::make_unique<framework::StatusNotifierItems>(
                [this](HWND hWnd, UINT id) { Clicked({hWnd, id}); },
                [this](bool) { ShowToolkitIcons(); });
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

    // The toolkit answers for its own choice (a watcher gone since answers
    // no); the items for a watcher that came later.
    BOOL IsTrayAvailable() override {
        if (m_items != nullptr && m_items->WatcherPresent()) return TRUE;
        return QSystemTrayIcon::isSystemTrayAvailable();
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
        ShowToolkitIcon(entry);
        return TRUE;
    }

    // Without a tray on the desktop the toolkit keeps it hidden.
    void ShowToolkitIcon(Icon& entry) const {
        const bool itemShown = m_items != nullptr && m_items->WatcherPresent();
        entry.icon->setVisible(!entry.icon->icon().isNull() && !itemShown);
    }

    void ShowToolkitIcons() {
        for (auto& [key, entry] : m_icons) ShowToolkitIcon(entry);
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
