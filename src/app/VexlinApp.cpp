#include "app/VexlinApp.h"

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

#include "browser/CustomControlSite.h"
#include "browser/CustomOccManager.h"
#include "framework/drawing/Pictures.h"
#include "framework/platform/Platform.h"
#include "framework/toolkit/Toolkit.h"
#include "notify/NotificationCenter.h"
#include "service/UpdateCheck.h"
#include "ui/WndGame.h"
#include "util/crash/CrashHandler.h"
#include "util/crash/HangWatchdog.h"
#include "util/Log.h"

std::string CVexlinApp::GameWindowClassName() {
    return kGameWindowClassPrefix + std::to_string(GetCurrentProcessId());
}

void CVexlinApp::LogLauncherRepairs() const {
    std::istringstream lines(m_launcherRepairs);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) WriteLog("启动器修复了程序目录：%s", line);
    }
}

BOOL CVexlinApp::InitApplication() {
    InitLog();
    StartUpdateCheck();
    return TRUE;
}

BOOL CVexlinApp::InitInstance() {
    INITCOMMONCONTROLSEX controls;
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
    WriteLog("页面绘制：%s", framework::Drawing().reason);
    for (const std::string& note : framework::EngineSwitchNotes()) WriteLog("%s", note);
    LogLauncherRepairs();

    WNDCLASS windowClass;
    windowClass.style = CS_SAVEBITS;
    windowClass.lpszClassName = GameWindowClassName();
    if (!AfxRegisterClass(&windowClass)) return FALSE;

    auto* game = new CWndGame();
    m_pMainWnd = game;
    if (!game->CreateEx(WS_EX_APPWINDOW, windowClass.lpszClassName, "Tidewake", WS_OVERLAPPEDWINDOW,
                        CRect(0, 100, 0, 200), nullptr, 0)) {
        // A failed creation has deleted the panel with its window.
        m_pMainWnd = nullptr;
        return FALSE;
    }
    PostNotification(NT_CHECK_UPDATE);
    return TRUE;
}

namespace {

// About once a second while the loop runs: the crash handler is put back
// where the web engine, which starts its parts from the loop, replaced it.
void LoopBeat() {
    KeepCrashHandler();
    HangWatchdogBeat();
}

// The X server went with the session (a log-out, Xwayland or Xorg ending):
// the client's end, not a crash; the exit status the toolkit gave it.
void EndWithTheDisplay() {
    WriteLog("显示服务器连接已断开");
    ExitProcess(1);
}

}  // namespace

int CVexlinApp::Run() {
    AnnounceCrashReports();
    StartHangWatchdog();
    framework::OnDisplayLost(EndWithTheDisplay);
    SetMessageLoopBeat(LoopBeat);
    return CWinApp::Run();
}
