#pragma once

#include <string>

#include "browser/ImpIDispatch.h"
#include "framework/windows/WinApp.h"

// The application: prepares the process, creates the game window hidden as
// its main window and sets the start going with NT_CHECK_UPDATE.
class CVexlinApp : public CWinApp {
public:
    CVexlinApp() : CWinApp("vexlin") {}

    // The script object every page sees as window.external; lives until the
    // process ends.
    CImpIDispatch* m_pDispatch = nullptr;
    // What the launcher repaired before it started the client, a line each;
    // written to the log once it is open.
    std::string m_launcherRepairs;

    // What every client's game window class starts with.
    static constexpr char kGameWindowClassPrefix[] = "VexlinGameWndClass_XC";
    // The window class of this process's game window: the prefix and the
    // process id.
    static std::string GameWindowClassName();

    // Opens the log and sends the update check, whose answer then travels
    // while the toolkit, the web engine and the windows start.
    BOOL InitApplication() override;
    BOOL InitInstance() override;
    // Reports the process's own crash or hang from here on (the web engine
    // has set its handlers by now), ends quietly where the X server goes,
    // then runs the message loop.
    int Run() override;

private:
    void LogLauncherRepairs() const;
};
