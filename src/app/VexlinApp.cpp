#include "app/VexlinApp.h"

#include <fmt/printf.h>

#include <cstdlib>
#include <ctime>

#include "browser/CustomControlSite.h"
#include "browser/CustomOccManager.h"
#include "framework/Pictures.h"
#include "framework/Platform.h"
#include "notify/NotificationCenter.h"
#include "ui/WndGame.h"
#include "util/Log.h"
#include "util/Text.h"

namespace {

// The class name's buffer holds 128 UTF-16 units.
constexpr std::size_t kClassNameUnits = 127;
// Gives a top-level window a taskbar entry of its own.
constexpr DWORD kAppWindow = WS_EX_APPWINDOW;

}  // namespace

std::string CVexlinApp::GameWindowClassName() {
    const std::string name =
        fmt::sprintf("%s%d", "VexlinGameWndClass_XC", static_cast<int>(GetCurrentProcessId()));
    return std::string(TruncateUtf16(name, kClassNameUnits));
}

BOOL CVexlinApp::InitInstance() {
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = 8;
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);
    CWinApp::InitInstance();
    // The start-up windows' pictures decode beside the web engine's start.
    framework::PreloadPictures();

    m_pDispatch = new CImpIDispatch();
    SetExternalDispatch(m_pDispatch);
    AfxEnableControlContainer(new CCustomOccManager());
    SetRegistryKey("应用程序向导生成的本地应用程序");
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    InitLog();

    WNDCLASS windowClass;
    windowClass.style = CS_SAVEBITS;
    windowClass.lpszClassName = GameWindowClassName();
    if (!AfxRegisterClass(&windowClass)) return FALSE;

    auto* game = new CWndGame();
    m_pMainWnd = game;
    if (!game->CreateEx(kAppWindow, windowClass.lpszClassName, "Tidewake", WS_OVERLAPPEDWINDOW,
                        CRect(0, 100, 0, 200), nullptr, 0)) {
        // A failed creation has deleted the panel with its window.
        m_pMainWnd = nullptr;
        return FALSE;
    }
    PostNotification(NT_CHECK_UPDATE);
    return TRUE;
}
