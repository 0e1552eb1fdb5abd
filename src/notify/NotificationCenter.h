#pragma once

#include <map>
#include <string>
#include <vector>

#include "notify/Notification.h"
#include "notify/Observer.h"

// Carries named events between windows: a post calls every live subscriber of
// the name synchronously, in subscription order, in the poster's thread.
// Used on the UI thread only; it has no lock.
class NotificationCenter {
public:
    // The one center of the process, created on first use and never destroyed.
    static NotificationCenter* Instance();

    // A null observer is ignored; subscribing twice delivers twice.
    void AddObserver(std::string name, IObserver* observer);
    // Cancels every subscription of `observer` to `name`.
    void RemoveObserver(std::string name, IObserver* observer);
    // A null notification or a name nobody subscribed to is ignored.
    void PostNotification(INotification* notification);

private:
    struct ObserverList {
        std::vector<NativeObserver> entries;
        // Posts of this name in progress; removed entries are erased only
        // when none runs, so an outer walk never loses its place.
        int activeDispatches = 0;
    };

    NotificationCenter() = default;

    // Lists are created on first subscription and never freed, so a pointer to
    // one stays valid across nested posts.
    std::map<std::string, ObserverList*> m_observers;
};

// Posts a notification named `name` with `param1` and two zeros to the
// process's center, and lets it go once delivered.
void PostNotification(const char* name, std::intptr_t param1 = 0);
