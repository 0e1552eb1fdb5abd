#include "notify/NotificationCenter.h"

#include <algorithm>

NotificationCenter* NotificationCenter::Instance() {
    static auto* center = new NotificationCenter();  // lives until the process ends
    return center;
}

void NotificationCenter::AddObserver(std::string name, IObserver* observer) {
    if (observer == nullptr) return;
    auto& list = m_observers[name];
    if (list == nullptr) list = new ObserverList();
    list->entries.emplace_back(observer);
}

void NotificationCenter::RemoveObserver(std::string name, IObserver* observer) {
    const auto found = m_observers.find(name);
    if (found == m_observers.end()) return;
    // An entry already cancelled may point at an observer that is gone: it is
    // never asked again.
    for (NativeObserver& entry : found->second->entries) {
        if (!entry.m_bRemoved && entry.IsSame(observer)) entry.m_bRemoved = true;
    }
}

void NotificationCenter::PostNotification(INotification* notification) {
    if (notification == nullptr) return;
    const auto found = m_observers.find(notification->GetName());
    if (found == m_observers.end()) return;
    ObserverList& list = *found->second;
    if (list.activeDispatches == 0) {
        std::erase_if(list.entries, [](const NativeObserver& entry) { return entry.m_bRemoved; });
    }
    ++list.activeDispatches;
    // An index and the size read afresh each step: an observer subscribed
    // during the walk grows the vector (and is reached by this post).
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        NativeObserver entry = list.entries[i];  // a copy: the vector may move meanwhile
        if (!entry.m_bRemoved) entry.OnNotify(notification);
    }
    --list.activeDispatches;
}

void PostNotification(const char* name, std::intptr_t param1) {
    Notification notification(name, param1, 0, 0);
    NotificationCenter::Instance()->PostNotification(&notification);
}
