#pragma once

// Private to the framework: the program's tray icons as StatusNotifierItems
// on the session bus, for a panel whose watcher came after the toolkit had
// chosen its tray.

#include <QIcon>
#include <QString>
#include <functional>
#include <memory>

#include "framework/base/WinDef.h"

namespace framework {

// The toolkit asks once, at its first tray icon, whether a panel's
// StatusNotifierWatcher with a host is on the session bus, and keeps that
// answer: with one it shows its icons as items there (and follows the watcher
// when it restarts); without one it keeps to the X11 tray for the rest of the
// run. These items are for that run: once a watcher with a host appears,
// every icon is an item there, and a left click on it (Activate) calls
// `activated`; when the watcher goes, `watcherChanged` says so, and says so
// again when one comes back.
class StatusNotifierItems {
public:
    StatusNotifierItems(std::function<void(HWND, UINT)> activated,
                        std::function<void(bool)> watcherChanged);
    ~StatusNotifierItems();
    StatusNotifierItems(const StatusNotifierItems&) = delete;
    StatusNotifierItems& operator=(const StatusNotifierItems&) = delete;

    // Whether a watcher with a host is on the bus, as last heard.
    bool WatcherPresent() const;
    // Shows, or changes, the item of a window's icon `id`.
    void Set(HWND hWnd, UINT id, const QIcon& icon, const QString& tip);
    void Remove(HWND hWnd, UINT id);

    class Item;
    class Watcher;

private:
    std::unique_ptr<Watcher> m_watcher;
};

// Whether a watcher with a host is on the session bus now, asked as the
// toolkit asks it; false at once without a session bus.
bool StatusNotifierHostNow();

}  // namespace framework
