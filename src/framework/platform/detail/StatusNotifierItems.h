#pragma once

// Private to the framework: the program's tray icons as StatusNotifierItems
// on the session bus.

#include <QIcon>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "framework/base/WinDef.h"
#include "framework/platform/detail/StatusNotifierPanel.h"

namespace framework {

// Each tray icon as an item for the panel's StatusNotifierWatcher, registered
// with every program that holds the watcher's name in turn, so that a panel
// restarted or replaced shows the icon again; a left click on it (Activate)
// calls `activated`. `changed` says that what Shown answers may have changed.
class StatusNotifierItems {
public:
    StatusNotifierItems(std::function<void(HWND, UINT)> activated,
                        std::function<void()> changed);
    ~StatusNotifierItems();
    StatusNotifierItems(const StatusNotifierItems&) = delete;
    StatusNotifierItems& operator=(const StatusNotifierItems&) = delete;

    // Shows, or changes, the item of a window's icon `id`.
    void Set(HWND hWnd, UINT id, const QIcon& icon, const QString& tip);
    void Remove(HWND hWnd, UINT id);
    // Whether a panel shows the item: its watcher took it and has a host.
    // Nothing while the bus has not said yet.
    std::optional<bool> Shown(HWND hWnd, UINT id) const;

    class Item;

private:
    void PanelChanged();

    std::function<void(HWND, UINT)> m_activated;
    std::function<void()> m_changed;
    std::map<std::pair<HWND, UINT>, std::unique_ptr<Item>> m_items;
    int m_connections = 0;
    StatusNotifierPanel m_panel;
};

}  // namespace framework
