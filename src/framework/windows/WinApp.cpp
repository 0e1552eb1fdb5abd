/*
 * Keeps the process's application object in one global and runs start-up in a fixed order: choose
 * the platform, prepare the toolkit, call InitApplication, create the QApplication, set the icon,
 * call InitInstance, then Run.
 */
#include "framework/windows/WinApp.h"

#include <QApplication>
#include <QTimer>

#include "framework/drawing/Icon.h"
#include "framework/drawing/detail/IconHandle.h"
#include "framework/toolkit/Toolkit.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

// The last object constructed becomes the one AfxGetApp answers.
CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) { g_app = this; }

CWinApp::~CWinApp() {
    // Clears the global only if it still points here, so destroying an older object leaves a newer
    // one registered.
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitApplication() { return TRUE; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

int CWinApp::Run() {
    const int code = QApplication::exec();
    // The loop's exit code is returned, and ExitInstance's own answer is dropped.
    ExitInstance();
    return code;
}

CWinApp* AfxGetApp() { return g_app; }

void PostQuitMessage(int exitCode) { QCoreApplication::exit(exitCode); }

int RunWithToolkit(int argc, char** argv, const std::function<int()>& body) {
    if (!framework::ChoosePlatform(argc, argv)) return 1;
    QApplication application(argc, argv);
    return body();
}

void SetMessageLoopBeat(void (*beat)()) {
    // Parented to the application, so the timer is deleted with it; each call adds another timer.
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, beat);
    timer->start(1000);
}

int AfxWinMain(int argc, char** argv) {
    // The environment is written here and nowhere later: InitApplication
    // may start threads, and they read it.
    if (!framework::ChoosePlatform(argc, argv)) return 1;
    framework::PrepareToolkit(argc, argv);
    framework::SettleSessionBus();
    CWinApp* app = AfxGetApp();
    if (app != nullptr && !app->InitApplication()) return 1;
    if (app != nullptr && app->m_pszAppName != nullptr) {
        QCoreApplication::setApplicationName(app->m_pszAppName);
    }
    QApplication application(argc, argv);
    // The program's icon (resource 128, the main frame's) is every window's
    // until a window sets its own.
    if (HICON icon = LoadIcon(IDR_MAINFRAME)) {
        QApplication::setWindowIcon(icon->icon);
        DestroyIcon(icon);
    }
    // If InitInstance fails, ExitInstance's value becomes the exit code; with no application
    // object the code is 1.
    if (app == nullptr || !app->InitInstance()) return app != nullptr ? app->ExitInstance() : 1;
    return app->Run();
}
