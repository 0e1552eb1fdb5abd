#pragma once

#include <functional>
#include <string>

#include "framework/windows/Wnd.h"

// The application object: one per process. AfxWinMain settles the process's
// environment, calls InitApplication, starts the toolkit, calls InitInstance
// and, if that answers TRUE, runs the message loop until the main window is
// destroyed.
class CWinApp {
public:
    // `appName` names the program to the desktop: the class of every window's
    // X11 WM_CLASS, which the desktop entry's StartupWMClass matches. Null:
    // the executable's name.
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    const char* m_pszAppName = nullptr;
    CWnd* m_pMainWnd = nullptr;

    // Overridables

    // Called once there is a display to show windows on and the environment
    // holds the toolkit's settings for good, before the toolkit starts: what
    // may begin, on threads of its own too, while the toolkit, the windows and
    // whatever they start get ready. Nothing writes the environment from here
    // on. FALSE ends the process.
    virtual BOOL InitApplication();
    virtual BOOL InitInstance();
    virtual int ExitInstance();

    // Operations

    // Runs the message loop; answers the exit code PostQuitMessage gave.
    virtual int Run();
    // Kept for the start-up sequence's sake: nothing reads the registry here.
    void SetRegistryKey(const std::string&) {}
};

inline constexpr DWORD ICC_WIN95_CLASSES = 0xFF;

// What InitCommonControlsEx is asked to load; nothing needs loading here.
struct INITCOMMONCONTROLSEX {
    DWORD dwSize = sizeof(INITCOMMONCONTROLSEX);
    DWORD dwICC = 0;
};
inline BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) { return TRUE; }

// The process's application object, or null before it is constructed.
CWinApp* AfxGetApp();

// Ends the message loop with `exitCode` once the current message is handled.
void PostQuitMessage(int exitCode);

// Calls `beat` on the UI thread about once a second while a message loop
// runs there, a modal one too: a sign of life for a watchdog.
void SetMessageLoopBeat(void (*beat)());

// The process entry: writes the toolkit's settings into the environment
// while the process has one thread, calls InitApplication, starts the
// toolkit, then runs the application object.
int AfxWinMain(int argc, char** argv);

// Starts the toolkit as AfxWinMain does and runs `body` instead of the
// application object, for a program that shows no more than a box; answers
// what `body` answers, or 1 when there is no display to show it on.
int RunWithToolkit(int argc, char** argv, const std::function<int()>& body);
