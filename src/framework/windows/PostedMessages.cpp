#include "framework/windows/detail/PostedMessages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <deque>
#include <mutex>
#include <optional>

#include "framework/windows/detail/WindowHandle.h"

namespace {

QEvent::Type WakeType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Lives on the UI thread and sends each posted message to its window there.
// The messages cross threads in a queue of its own, under its own lock; the
// toolkit's event only wakes the UI thread to take the next one.
class PostedMessageReceiver : public QObject {
public:
    void Post(const MSG& msg) {
        const std::lock_guard lock(m_lock);
        m_messages.push_back(msg);
        // Made under the lock, so that the UI thread reads it after.
        QCoreApplication::postEvent(this, new QEvent(WakeType()));
    }

    // One wake event per message: each takes the oldest message, so that a
    // handler running a nested event loop keeps the order as it stands.
    bool event(QEvent* event) override {
        std::optional<MSG> msg;
        {
            const std::lock_guard lock(m_lock);
            if (event->type() == WakeType() && !m_messages.empty()) {
                msg = m_messages.front();
                m_messages.pop_front();
            }
        }
        if (!msg) return QObject::event(event);
        if (framework::IsLiveWindow(msg->hwnd)) {
            framework::DispatchInputMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
        }
        return true;
    }

private:
    std::mutex m_lock;
    std::deque<MSG> m_messages;
};

PostedMessageReceiver& Receiver() {
    static auto* receiver = [] {
        auto* created = new PostedMessageReceiver();
        created->moveToThread(QCoreApplication::instance()->thread());
        return created;
    }();
    return *receiver;
}

}  // namespace

namespace framework {

void PostWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Receiver().Post(MSG{hWnd, message, wParam, lParam});
}

}  // namespace framework
