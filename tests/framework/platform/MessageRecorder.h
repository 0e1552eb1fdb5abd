#pragma once

#include <QTest>
#include <cstddef>
#include <vector>

#include "framework/windows/Wnd.h"

// A hidden top-level window that writes down each `message` it receives (none
// by default: a plain window).
class MessageRecorder : public CWnd {
public:
    explicit MessageRecorder(UINT message = 0) : m_message(message) {
        CreateEx(0, "MessageRecorder", "", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0);
    }

    std::vector<MSG> received;

    // Runs the event loop until `count` messages have arrived, for five
    // seconds at most.
    bool WaitFor(std::size_t count) {
        return QTest::qWaitFor([&] { return received.size() >= count; }, 5000);
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == m_message) received.push_back({m_hWnd, message, wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    UINT m_message;
};
