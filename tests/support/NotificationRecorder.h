#pragma once

#include <functional>
#include <string>
#include <vector>

#include "notify/NotificationCenter.h"

// Subscribes to notification names for its life and writes down each one
// delivered, with the text its first value points to (empty for none).
class NotificationRecorder : public IObserver {
public:
    struct Delivery {
        std::string name;
        std::string text;
        friend bool operator==(const Delivery&, const Delivery&) = default;
    };

    explicit NotificationRecorder(std::vector<std::string> names) : m_names(std::move(names)) {
        for (const auto& name : m_names) NotificationCenter::Instance()->AddObserver(name, this);
    }
    ~NotificationRecorder() {
        for (const auto& name : m_names) NotificationCenter::Instance()->RemoveObserver(name, this);
    }
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    void OnNotify(INotification* notification) override {
        const auto* text = reinterpret_cast<const char*>(notification->GetParam1());
        deliveries.push_back({notification->GetName(), text != nullptr ? text : ""});
        if (whileDelivered) whileDelivered();
    }
    bool IsSame(IObserver* other) override { return other == this; }

    std::vector<Delivery> deliveries;
    // What else happens at each delivery, while the poster waits for it.
    std::function<void()> whileDelivered;

private:
    std::vector<std::string> m_names;
};
