/*
 * Carries window messages posted from any thread to the UI thread. PostWindowMessage wraps the
 * message in a custom QEvent and queues it for one receiver object that lives on the application's
 * thread, which dispatches it there. A message whose window no longer exists on delivery is
 * dropped.
 */
#include "framework/PostedMessages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "framework/WindowHandle.h"

namespace {

class PostedMessageEvent : public QEvent {
public:
    static QEvent::Type EventType() {
        // Registered once, on first use, so every posted message shares one event type.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    PostedMessageEvent(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(EventType()), m_msg{hWnd, message, wParam, lParam} {}

    const MSG& msg() const { return m_msg; }

private:
    MSG m_msg;
};

// Lives on the UI thread and sends each posted message to its window there.
class PostedMessageReceiver : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() != PostedMessageEvent::EventType()) return QObject::event(event);
        const MSG& msg = static_cast<PostedMessageEvent*>(event)->msg();
        if (framework::IsLiveWindow(msg.hwnd)) {
            framework::DispatchInputMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        }
        return true;
    }
};

PostedMessageReceiver& Receiver() {
    static auto* receiver = [] {
        auto* created = new PostedMessageReceiver();
        // Created once and moved to the application's thread, so event() runs there whichever
        // thread posts first.
        created->moveToThread(QCoreApplication::instance()->thread());
        return created;
    }();
    return *receiver;
}

}  // namespace

namespace framework {

void PostWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    QCoreApplication::postEvent(&Receiver(), new PostedMessageEvent(hWnd, message, wParam, lParam));
}

}  // namespace framework
