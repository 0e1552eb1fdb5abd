#pragma once

// Private to the framework: the panel's StatusNotifierWatcher on the session
// bus, as the program's tray items see it.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace framework {

inline constexpr char kStatusNotifierWatcher[] = "org.kde.StatusNotifierWatcher";
inline constexpr char kStatusNotifierWatcherPath[] = "/StatusNotifierWatcher";

// Follows whichever program holds the watcher's name, through every change of
// owner (one that comes or goes, a queued one taking over, one started with
// --replace), and whether a host (the panel that shows the items) is
// registered with it. Nothing here waits for the bus: the answers come on the
// UI thread later, and `changed` says that one did.
class StatusNotifierPanel {
public:
    explicit StatusNotifierPanel(std::function<void()> changed);
    ~StatusNotifierPanel();
    StatusNotifierPanel(const StatusNotifierPanel&) = delete;
    StatusNotifierPanel& operator=(const StatusNotifierPanel&) = delete;

    // The unique bus name of the watcher, empty while there is none; nothing
    // until the bus has said.
    std::optional<QString> Watcher() const;
    // Whether a host is registered with that watcher (never without one);
    // nothing until the watcher has said.
    std::optional<bool> Host() const;

    class Follower;

private:
    std::unique_ptr<Follower> m_follower;
};

}  // namespace framework
