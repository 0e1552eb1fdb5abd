#include <QGuiApplication>
#include <QScreen>

#include "framework/drawing/Icon.h"
#include "framework/platform/Platform.h"

namespace {

// The sizing frame of a window on the platform. A maximised window reaches
// that far past the work area on every side, which the client subtracts again.
constexpr int kFrame = 4;

}  // namespace

int GetSystemMetrics(int index) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return 0;
    switch (index) {
        case SM_CXSCREEN:
            return screen->geometry().width();
        case SM_CYSCREEN:
            return screen->geometry().height();
        case SM_CXICON:
        case SM_CYICON:
            return framework::kIconSize;
        case SM_CXFRAME:
        case SM_CYFRAME:
            return kFrame;
        case SM_CXMAXIMIZED:
            return screen->availableGeometry().width() + 2 * kFrame;
        case SM_CYMAXIMIZED:
            return screen->availableGeometry().height() + 2 * kFrame;
        default:
            return 0;
    }
}

BOOL SystemParametersInfo(UINT action, UINT, void* param, UINT) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (action != SPI_GETWORKAREA || param == nullptr || screen == nullptr) return FALSE;
    const QRect area = screen->availableGeometry();
    *static_cast<CRect*>(param) =
        CRect(area.left(), area.top(), area.left() + area.width(), area.top() + area.height());
    return TRUE;
}
