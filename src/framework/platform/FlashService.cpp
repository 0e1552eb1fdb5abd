/*
 * Answers flash requests for the program's windows with the toolkit's alert on their top-level
 * window. A null request or a window that is not live gets FALSE.
 */
#include <QApplication>

#include "framework/platform/Services.h"
#include "framework/platform/detail/ServiceSlot.h"
#include "framework/windows/detail/WindowHandle.h"

namespace {

class AlertFlash final : public framework::IFlashService {
public:
    BOOL FlashWindowEx(const FLASHWINFO& info) override {
        if (!framework::IsLiveWindow(info.hwnd)) return FALSE;
        QWidget* window = info.hwnd->widget->window();
        const bool wasActive = window->isActiveWindow();
        if ((info.dwFlags & FLASHW_TRAY) != 0) {
            // With uCount 3, dwTimeout 0 and a cursor flash time of 1000 ms, the alert lasts 3000
            // ms. A uCount of 0 gives 0, which the toolkit takes as alerting until the window is
            // activated.
            const int perFlash = info.dwTimeout != 0 ? static_cast<int>(info.dwTimeout)
                                                     : QApplication::cursorFlashTime();
            QApplication::alert(window, static_cast<int>(info.uCount) * perFlash);
        }
        return wasActive ? TRUE : FALSE;
    }
};

framework::ServiceSlot<framework::IFlashService> g_slot;

}  // namespace

void framework::SetService(IFlashService* service) { g_slot.Install(service); }

BOOL FlashWindowEx(FLASHWINFO* info) {
    return info != nullptr ? g_slot.Get<AlertFlash>().FlashWindowEx(*info) : FALSE;
}
