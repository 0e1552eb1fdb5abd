#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "browser/WebBrowser2.h"
#include "framework/drawing/Image.h"
#include "framework/platform/Platform.h"
#include "notify/Observer.h"
#include "service/GameEntry.h"
#include "skin/GTButton.h"
#include "skin/SkinFlatPanel.h"
#include "ui/DlgBoss.h"
#include "ui/DlgChat.h"
#include "ui/DlgUpdate.h"
#include "ui/VexlinDlg.h"

// The client's main window: the game page in a borderless, skinned frame with
// a caption strip and its buttons, the tray icon and the boss key. It is the
// hub of the start: it owns the update, start-up, chat and boss-key dialogs
// and moves the start on as the six notifications arrive. Hidden until the
// game is entered. The game manager, a program that may have started the
// client, talks to it by the private messages below.
class CWndGame : public CSkinFlatPanel, public IObserver, public GameEntry {
public:
    static constexpr UINT IDC_BROWSER = 100;
    static constexpr UINT ID_EXIT = 104;
    static constexpr UINT ID_MINIMIZE = 105;
    static constexpr UINT ID_MAXIMIZE = 106;
    static constexpr UINT ID_RESTORE = 107;
    static constexpr UINT ID_SERVICE = 108;
    static constexpr UINT ID_BOSS_KEY = 111;
    static constexpr UINT ID_REFRESH = 112;
    static constexpr UINT ID_HOME = 113;
    static constexpr UINT ID_FORUM = 114;
    static constexpr UINT ID_PAY = 115;
    static constexpr UINT ID_HIDE_TO_TRAY = 120;
    static constexpr UINT WM_TRAY_NOTIFY = WM_USER + 113;
    // From the game manager: its window (wParam), and "close without asking".
    static constexpr UINT WM_MANAGER_WINDOW = WM_USER + 3000;
    static constexpr UINT WM_MANAGER_CLOSE = WM_USER + 1504;
    // From `vexlin --boss-key`: what the boss key does, for desktops whose key
    // grabs reach the client only while one of its windows has the focus.
    static constexpr UINT WM_BOSS_KEY_TOGGLE = WM_USER + 3100;
    // To the game manager's "GameManagerWin" window, in place of the exit question.
    static constexpr UINT WM_MANAGER_EXIT = WM_USER + 2000;
    static constexpr UINT kTrayId = 10;
    static constexpr UINT_PTR TIMER_RETURN_MEMORY = 1;

    CWndGame();
    ~CWndGame() override;

    CDlgUpdate m_dlgUpdate;
    CVexlinDlg m_dlgStartup;
    CDlgChat m_dlgChat;
    CWebBrowser2 m_browser;
    CDlgBoss m_dlgBoss;
    CImage m_imgCaptionLeft;
    CImage m_imgCaptionMid;
    CImage m_imgCaptionRight;
    CImage m_imgLogo;
    GTButton m_btnTray;
    GTButton m_btnMin;
    GTButton m_btnMax;
    GTButton m_btnRestore;
    GTButton m_btnClose;
    GTButton m_btnBossKey;
    GTButton m_btnHome;
    GTButton m_btnRefresh;
    GTButton m_btnForum;
    GTButton m_btnPay;
    GTButton m_btnService;
    NOTIFYICONDATA m_nid;
    HICON m_hIcon = nullptr;
    bool m_bHidden = false;
    HWND m_hManagerWnd = nullptr;
    std::string m_strAutoEntryURL;
    // When the last new message set the flash or the blink off.
    std::optional<std::chrono::steady_clock::time_point> m_lastNewMessage;

    // IObserver
    void OnNotify(INotification* notification) override;
    bool IsSame(IObserver* other) override { return other == this; }

    // Overridables

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    int OnCreate(CREATESTRUCT* cs);
    void OnSize(UINT type, int cx, int cy);
    void OnClose();
    void OnPaint();
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnExit();
    void OnMinimize();
    void OnMaximize();
    void OnRestore();
    void OnHideToTray();
    void OnService();
    void OnBossKeySettings();
    void OnRefresh();
    void OnHome();
    void OnForum();
    void OnPay();
    void OnSysCommand(UINT id, LPARAM lParam);
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnHotKey(int id, UINT modifiers, UINT virtualKey);
    // The desktop's answer about the boss key, for the boss-key dialog.
    LRESULT OnHotKeyBinding(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    void OnDestroy();

private:
    void CreateWindowButtons();
    void CreateQuickLinks();
    void LoadFrameImages();
    CRect BrowserRect() const;
    void LayOutButtons(const CRect& client);

    // `askedByPlayer`: from the login screen, for an update put off.
    void OnCheckUpdate(bool askedByPlayer);
    // `updateNote`: why the update was put off, for the login screen; none when it was not.
    void OnStartUp(const char* updateNote);
    // Makes the start-up picture and its login layer, `ahead` of the
    // start-up (hidden, held) or for it; false when this window went
    // meanwhile.
    bool MakeStartUpWindows(bool ahead);
    void OnGsName(const char* given);
    void OnNewMessage();
    void EnterGame(const char* loginString);

    // Adds, changes or (for a null icon) removes the tray icon.
    BOOL SetTrayIcon(HICON icon, const char* tip);
    // Shows the window work-area-maximised, with the restore button.
    void ShowMaximized();
    void SetHidden(bool hidden);
    // Hides the game window and mutes every page.
    void Conceal();
    // Shows the game work-area-maximised and in front, each page with the
    // sound it had.
    void Reveal();
    void OpenPage(const std::string& address);

    DECLARE_MESSAGE_MAP();
};
