#pragma once

#include <QCoreApplication>
#include <cstdint>
#include <filesystem>
#include <string>

#include "GameServer.h"
#include "framework/windows/WinApp.h"
#include "notify/NotificationCenter.h"
#include "support/BrowserHosting.h"
#include "support/LoggingTest.h"
#include "support/RecordingServices.h"
#include "support/ScopedEnv.h"
#include "ui/WndGame.h"

// The game window as the application creates it, in a folder of the test's
// own with a stand-in executable beside its settings file, and the recording
// services of what cannot happen in a test.
class GameWindowTestBase : public LoggingTest {
protected:
    static inline const std::string kClass =
        "VexlinGameWndClass_XC" + std::to_string(QCoreApplication::applicationPid());

    static void SetUpTestSuite() { EnableBrowserHosting(); }

    void SetUp() override {
        LoggingTest::SetUp();
        m_process.executable = (std::filesystem::current_path() / "vexlin").string();
        WNDCLASS windowClass;
        windowClass.style = CS_SAVEBITS;
        windowClass.lpszClassName = kClass;
        AfxRegisterClass(&windowClass);
        m_game = new CWndGame();
        m_app.m_pMainWnd = m_game;
        ASSERT_TRUE(m_game->CreateEx(WS_EX_APPWINDOW, kClass, "Tidewake", WS_OVERLAPPEDWINDOW,
                                     CRect(0, 100, 0, 200), nullptr, 0));
        m_handle = m_game->m_hWnd;
        // Not the main window any more once created: its end would end the
        // toolkit's event loops for the tests that follow in this process.
        m_app.m_pMainWnd = nullptr;
    }
    void TearDown() override {
        if (GameAlive()) m_game->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool GameAlive() const { return CWnd::FromHandle(m_handle) != nullptr; }

    RecordingProcess m_process;
    RecordingHotKeys m_hotKeys;
    RecordingMessageBox m_boxes;
    CWinApp m_app;
    CWndGame* m_game = nullptr;
    HWND m_handle = nullptr;
};

// The game window with the operator's pages on a loopback server, and the
// recording services the game calls.
class GamePagesTest : public GameWindowTestBase {
protected:
    std::string GameUrl() const { return m_server.Url("/game/GameLogin.php?gkey=qv&skey=7"); }
    void Post(const char* name, const std::string& text) {
        PostNotification(name, reinterpret_cast<std::intptr_t>(text.c_str()));
    }
    void Enter(const char* how = NT_ENTER_GAME) { Post(how, GameUrl()); }

    GameServer m_server;
    ScopedEnv m_api{"VEXLIN_API_HOST", m_server.Url().c_str()};
    ScopedEnv m_portal{"VEXLIN_PORTAL_HOST", m_server.Url().c_str()};
    RecordingTray m_tray;
    RecordingShell m_shell;
    RecordingFlash m_flash;
};
