#include "ui/WndGame.h"

#include <malloc.h>

#include <chrono>
#include <cstring>

#include "framework/drawing/Icon.h"
#include "framework/drawing/Pictures.h"
#include "framework/windows/Paint.h"
#include "notify/NotificationCenter.h"
#include "service/OperatorHosts.h"
#include "skin/ImageRoutines.h"
#include "skin/MemDC.h"
#include "skin/PremultiplyAlpha.h"
#include "util/Log.h"
#include "util/Text.h"

namespace {

constexpr const char* kNotifications[] = {NT_CHECK_UPDATE,    NT_START_UP,   NT_ENTER_GAME,
                                          NT_AUTO_ENTER_GAME, NT_GET_GSNAME, NT_GET_NEWMSG};
constexpr char kTrayTip[] = "Tidewake";
// The tray tip's buffer holds 128 UTF-16 units.
constexpr std::size_t kTipUnits = 127;
constexpr int kBorder = 2;
constexpr COLORREF kFrameColour = RGB(16, 16, 16);
constexpr DWORD kBrowserStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE;
// From entering the game to handing the start's freed memory back: the
// start-up windows let go of their pictures a second after their last paint.
constexpr UINT kReturnMemoryDelayMs = 3000;
// The agent's name, in UTF-16 units: what the caption row holds beside the
// logo at the window's smallest width.
constexpr std::size_t kNameUnits = 10;
// A chat page's news sets the flash or the blink off no more often.
constexpr std::chrono::seconds kNewMessageInterval{1};

const char* StringOf(const INotification* notification) {
    return reinterpret_cast<const char*>(notification->GetParam1());
}

}  // namespace

BEGIN_MESSAGE_MAP(CWndGame, CSkinFlatPanel)
    MessageEntry<WM_CREATE>(&CWndGame::OnCreate),
    MessageEntry<WM_SIZE>(&CWndGame::OnSize),
    MessageEntry<WM_CLOSE>(&CWndGame::OnClose),
    MessageEntry<WM_PAINT>(&CWndGame::OnPaint),
    MessageEntry<WM_GETMINMAXINFO>(&CWndGame::OnGetMinMaxInfo),
    CommandEntry(ID_EXIT, &CWndGame::OnExit),
    CommandEntry(ID_MINIMIZE, &CWndGame::OnMinimize),
    CommandEntry(ID_MAXIMIZE, &CWndGame::OnMaximize),
    CommandEntry(ID_RESTORE, &CWndGame::OnRestore),
    CommandEntry(ID_HIDE_TO_TRAY, &CWndGame::OnHideToTray),
    CommandEntry(ID_SERVICE, &CWndGame::OnService),
    CommandEntry(ID_BOSS_KEY, &CWndGame::OnBossKeySettings),
    CommandEntry(ID_REFRESH, &CWndGame::OnRefresh),
    CommandEntry(ID_HOME, &CWndGame::OnHome),
    CommandEntry(ID_FORUM, &CWndGame::OnForum),
    CommandEntry(ID_PAY, &CWndGame::OnPay),
    MessageEntry<WM_SYSCOMMAND>(&CWndGame::OnSysCommand),
    RawMessageEntry(WM_TRAY_NOTIFY, &CWndGame::OnTrayNotify),
    MessageEntry<WM_HOTKEY>(&CWndGame::OnHotKey),
    RawMessageEntry(WM_HOTKEYBINDING, &CWndGame::OnHotKeyBinding),
    MessageEntry<WM_TIMER>(&CWndGame::OnTimer),
    MessageEntry<WM_DESTROY>(&CWndGame::OnDestroy),
END_MESSAGE_MAP()

CWndGame::CWndGame() {
    m_nid.cbSize = 956;
    m_nid.uID = kTrayId;
    m_nid.uCallbackMessage = WM_TRAY_NOTIFY;
}

CWndGame::~CWndGame() {
    for (const char* name : kNotifications) NotificationCenter::Instance()->RemoveObserver(name, this);
    SetTrayIcon(nullptr, nullptr);
    DestroyIcon(m_hIcon);
}

// Creation

int CWndGame::OnCreate(CREATESTRUCT* cs) {
    if (CSkinFlatPanel::OnCreate(cs) == -1) return -1;
    m_hIcon = LoadIcon(IDR_MAINFRAME);
    SetClassLong(m_hWnd, GCL_STYLE, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS);
    for (const char* name : kNotifications) NotificationCenter::Instance()->AddObserver(name, this);
    m_nBorderLeft = m_nBorderTop = m_nBorderRight = m_nBorderBottom = kBorder;
    CRect client;
    GetClientRect(&client);
    m_browser.Create("", "", kBrowserStyle, client, this, IDC_BROWSER);
    m_browser.SetPageName("game");
    CreateWindowButtons();
    m_dlgBoss.Create(CDlgBoss::IDD, this);
    CreateQuickLinks();
    LoadFrameImages();
    m_nid.hWnd = m_hWnd;
    m_nid.uCallbackMessage = WM_TRAY_NOTIFY;
    // The game manager's messages and the boss key's toggle are the only ones
    // other programs may send.
    for (const UINT message : {WM_MANAGER_WINDOW, WM_MANAGER_CLOSE, WM_BOSS_KEY_TOGGLE}) {
        ChangeWindowMessageFilterEx(m_hWnd, message, MSGFLT_ALLOW, nullptr);
    }
    return 0;
}

void CWndGame::CreateWindowButtons() {
    const struct {
        GTButton& button;
        UINT id;
        UINT normalImage;
        UINT hoverImage;
    } buttons[] = {{m_btnTray, ID_HIDE_TO_TRAY, 116, 185}, {m_btnMin, ID_MINIMIZE, 161, 160},
                   {m_btnMax, ID_MAXIMIZE, 159, 158},      {m_btnRestore, ID_RESTORE, 163, 162},
                   {m_btnClose, ID_EXIT, 169, 168}};
    for (const auto& b : buttons) {
        b.button.Create("", kButtonStyle, CRect(), this, b.id);
        b.button.LoadImages(b.hoverImage, b.normalImage, 0, 0);
    }
}

void CWndGame::CreateQuickLinks() {
    const struct {
        GTButton& button;
        UINT id;
        const char* caption;
        UINT icon;
    } links[] = {{m_btnBossKey, ID_BOSS_KEY, "老板键", 171}, {m_btnRefresh, ID_REFRESH, "刷新", 173},
                 {m_btnHome, ID_HOME, "官网", 175},         {m_btnForum, ID_FORUM, "论坛", 170},
                 {m_btnPay, ID_PAY, "充值", 172},           {m_btnService, ID_SERVICE, "客服专员", 174}};
    for (const auto& link : links) {
        link.button.Create(link.caption, kButtonStyle, CRect(), this, link.id);
        // Without its icon a link keeps its caption only.
        link.button.LoadImages(0, link.icon, 0, 1);
        link.button.m_crText = RGB(255, 255, 255);
    }
    m_btnService.ShowWindow(SW_HIDE);
}

void CWndGame::LoadFrameImages() {
    const struct {
        CImage& image;
        UINT id;
    } images[] = {{m_imgCaptionLeft, 150}, {m_imgCaptionMid, 151}, {m_imgCaptionRight, 152},
                  {m_imgLogo, 164}};
    for (const auto& i : images) {
        if (!LoadPngResource(&i.image, i.id)) {
            WriteLog("加载图片失败 ：%d", i.id);
            continue;
        }
        PremultiplyAlpha(&i.image);
    }
}

// Layout and painting

CRect CWndGame::BrowserRect() const {
    CRect rect;
    GetClientRect(&rect);
    rect.DeflateRect(kBorder, kBorder);
    if (!m_imgCaptionLeft.IsNull()) rect.top += m_imgCaptionLeft.GetHeight();
    return rect;
}

void CWndGame::OnSize(UINT, int cx, int cy) {
    Default();
    if (cx == 0 || cy == 0) return;
    if (m_browser.m_hWnd != nullptr) {
        m_browser.MoveWindow(BrowserRect());
        m_browser.SetSilent(TRUE);
    }
    if (m_btnClose.m_hWnd == nullptr) return;
    CRect client;
    GetClientRect(&client);
    LayOutButtons(client);
}

// Window buttons from the right edge; the quick links right to left before
// them, 10 pixels apart, the hidden service button counted like the others.
void CWndGame::LayOutButtons(const CRect& client) {
    const int y = client.top + 10;
    const struct {
        GTButton& button;
        int fromRight;
    } windowButtons[] = {{m_btnClose, 30}, {m_btnMax, 60}, {m_btnRestore, 60}, {m_btnMin, 90},
                         {m_btnTray, 120}};
    for (const auto& b : windowButtons) {
        b.button.SetWindowPos(nullptr, client.right - b.fromRight, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    int x = client.right - 200;
    for (GTButton* link : {&m_btnBossKey, &m_btnHome, &m_btnRefresh, &m_btnForum, &m_btnPay,
                           &m_btnService}) {
        CRect rect;
        link->GetWindowRect(&rect);
        x -= rect.Width() + 10;
        link->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
}

void CWndGame::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // The frame's colour covers the whole client first.
    CMemDC dc(&paint, &client, true, true);
    dc.FillSolidRect(client, kFrameColour);
    CRect inner = client;
    inner.DeflateRect(kBorder, kBorder);
    m_imgCaptionLeft.Draw(&dc, inner.left, inner.top);
    m_imgCaptionRight.Draw(&dc, inner.right - m_imgCaptionRight.GetWidth(), inner.top);
    const int bandLeft = inner.left + m_imgCaptionLeft.GetWidth();
    const int bandRight = inner.right - m_imgCaptionRight.GetWidth();
    TileImage(&m_imgCaptionMid, &dc, bandLeft, inner.top, bandRight - bandLeft,
              m_imgCaptionMid.GetHeight());
    m_imgLogo.Draw(&dc, inner.left, inner.top - 5);
}

void CWndGame::OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize = CPoint(800, 600);
    Default();
}

// Notifications

void CWndGame::OnNotify(INotification* notification) {
    if (notification == nullptr) return;
    const std::string name = notification->GetName();
    if (name == NT_CHECK_UPDATE) {
        OnCheckUpdate(StringOf(notification) != nullptr);
    } else if (name == NT_START_UP) {
        OnStartUp(StringOf(notification));
    } else if (name == NT_ENTER_GAME) {
        EnterGame(StringOf(notification));
    } else if (name == NT_AUTO_ENTER_GAME) {
        if (StringOf(notification) == nullptr) return;
        m_strAutoEntryURL = StringOf(notification);
        EnterGame(StringOf(notification));
    } else if (name == NT_GET_GSNAME) {
        OnGsName(StringOf(notification));
    } else if (name == NT_GET_NEWMSG) {
        OnNewMessage();
    }
}

void CWndGame::OnCheckUpdate(bool askedByPlayer) {
    if (askedByPlayer && m_dlgUpdate.m_hWnd != nullptr) {
        if (!m_dlgUpdate.CheckAgain()) return;
        if (m_dlgStartup.m_hWnd != nullptr) m_dlgStartup.ShowWindow(SW_HIDE);
        if (m_dlgStartup.m_dlgLayer.m_hWnd != nullptr) m_dlgStartup.m_dlgLayer.ShowWindow(SW_HIDE);
        return;
    }
    // The login page loads, unseen, while the check's answer travels, so
    // that the two pay their round trips together; its request is the first
    // the start makes after the check's. Nothing it does is acted on before
    // NT_START_UP.
    if (m_dlgUpdate.m_hWnd == nullptr) {
        if (m_dlgStartup.m_hWnd == nullptr && !MakeStartUpWindows(true)) return;
        m_dlgUpdate.Create(CDlgUpdate::IDD, nullptr);
    }
    m_dlgUpdate.CenterWindow();
    m_dlgUpdate.BringWindowToTop();
    m_dlgUpdate.ShowWindow(SW_SHOW);
}

// A start-up picture that cannot be shown tells the player in a box, during
// which the game manager may close the game and this object.
bool CWndGame::MakeStartUpWindows(bool ahead) {
    HWND hWnd = m_hWnd;
    if (ahead) {
        m_dlgStartup.CreateAhead(this);
    } else {
        m_dlgStartup.Create(CVexlinDlg::IDD, this);
    }
    return CWnd::FromHandle(hWnd) == this;
}

void CWndGame::OnStartUp(const char* updateNote) {
    m_strAutoEntryURL.clear();
    if (m_dlgUpdate.m_hWnd != nullptr) m_dlgUpdate.ShowWindow(SW_HIDE);
    if (m_dlgChat.m_hWnd != nullptr) m_dlgChat.ShowWindow(SW_HIDE);
    const bool made = m_dlgStartup.m_hWnd == nullptr;
    if (made && !MakeStartUpWindows(false)) return;
    if (made) m_dlgStartup.CenterWindow();
    if (!m_dlgStartup.IsWindowVisible()) m_dlgStartup.BringWindowToTop();
    if (m_dlgStartup.m_dlgLayer.m_hWnd != nullptr) {
        m_dlgStartup.m_dlgLayer.SetUpdateNote(updateNote != nullptr ? updateNote : "");
        m_dlgStartup.m_dlgLayer.ShowWindow(SW_SHOW);
    }
    m_dlgStartup.ShowWindow(SW_SHOW);
    if (m_dlgChat.m_hWnd != nullptr) m_dlgChat.SetChatUrl(nullptr);
    // Last: a game address the login page led to meanwhile enters the game,
    // which closes the start-up windows.
    m_dlgStartup.m_dlgLayer.StartUp();
}

// The chat page names the agent: its text may not reorder, break or overrun
// the client's own row.
void CWndGame::OnGsName(const char* given) {
    if (given == nullptr) return;
    const std::string cleaned = WithoutControls(given);
    const std::string name(TruncateUtf16(cleaned, kNameUnits));
    m_btnService.SetWindowText(name);
    m_btnService.ShowWindow(SW_SHOW);
    if (m_dlgChat.m_hWnd != nullptr) m_dlgChat.SetWindowText(std::string(name) + "正在和您通话");
    // The row is placed again for the button's new width.
    OnSize(0, 1, 1);
}

void CWndGame::OnNewMessage() {
    if (m_dlgChat.m_hWnd == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    if (m_lastNewMessage && now - *m_lastNewMessage < kNewMessageInterval) return;
    m_lastNewMessage = now;
    if (m_dlgChat.IsWindowVisible()) {
        FLASHWINFO flash;
        flash.cbSize = sizeof flash;
        flash.hwnd = m_dlgChat.m_hWnd;
        flash.dwFlags = FLASHW_TRAY;
        flash.uCount = 3;
        FlashWindowEx(&flash);
    } else {
        m_btnService.StartBlink();
    }
}

void CWndGame::EnterGame(const char* loginString) {
    if (loginString == nullptr) return;
    ParseLoginString(loginString);
    SetTrayIcon(m_hIcon, kTrayTip);
    BringWindowToTop();
    ShowMaximized();
    if (m_dlgChat.m_hWnd == nullptr) {
        m_dlgChat.Create(CDlgChat::IDD, nullptr);
        // It opens over the game, not over the game's caption strip at the
        // screen's corner.
        m_dlgChat.CenterWindow(this);
    }
    const std::string chatUrl = QueryChatURL();
    m_dlgChat.SetChatUrl(chatUrl.c_str());
    // Not seen again in this game: the start-up picture, the login page and
    // the pictures decoded for the start go, and come back if asked for.
    m_dlgStartup.DestroyWindow();
    framework::ReleasePictures();
    SetTimer(TIMER_RETURN_MEMORY, kReturnMemoryDelayMs);
    if (m_browser.m_hWnd == nullptr) {
        m_browser.Create("", "", kBrowserStyle, BrowserRect(), this, IDC_BROWSER);
    }
    m_browser.Navigate2(loginString);
}

// Tray icon, hiding and showing

BOOL CWndGame::SetTrayIcon(HICON icon, const char* tip) {
    m_nid.uFlags = 0;
    std::memset(m_nid.szTip, 0, sizeof m_nid.szTip);
    DWORD operation = NIM_ADD;
    if (icon != nullptr) {
        operation = m_nid.hIcon != nullptr ? NIM_MODIFY : NIM_ADD;
        m_nid.hIcon = icon;
        m_nid.uFlags = NIF_ICON;
    } else {
        if (m_nid.hIcon == nullptr) return TRUE;
        operation = NIM_DELETE;
        m_nid.hIcon = nullptr;
    }
    if (tip != nullptr) {
        m_nid.uFlags |= NIF_TIP;
        const std::string_view cut = TruncateUtf16(tip, kTipUnits);
        std::memcpy(m_nid.szTip, cut.data(), cut.size());
    }
    if (m_nid.hWnd != nullptr) m_nid.uFlags |= NIF_MESSAGE;
    return Shell_NotifyIcon(operation, &m_nid);
}

void CWndGame::ShowMaximized() {
    m_btnMax.ShowWindow(SW_HIDE);
    m_btnRestore.ShowWindow(SW_SHOW);
    ShowWindow(SW_SHOWMAXIMIZED);
    WorkAreaMaximize(this);
}

void CWndGame::SetHidden(bool hidden) {
    if (hidden == m_bHidden) return;
    m_bHidden = hidden;
    if (hidden) {
        Conceal();
        return;
    }
    Reveal();
}

// A hidden game is a silent one: its music would give it away.
void CWndGame::Conceal() {
    ShowWindow(SW_HIDE);
    CWebBrowser2::MuteAllPages(TRUE);
}

void CWndGame::Reveal() {
    CWebBrowser2::MuteAllPages(FALSE);
    ShowMaximized();
    UpdateWindow();
    BringWindowToTop();
}

LRESULT CWndGame::OnTrayNotify(WPARAM, LPARAM lParam) {
    if (lParam != WM_LBUTTONDOWN) return 0;
    SetHidden(!m_bHidden);
    return 1;
}

LRESULT CWndGame::OnHotKey(int, UINT, UINT) {
    if (m_dlgStartup.IsWindowVisible()) return 0;
    if (IsWindowVisible()) {
        m_bHidden = true;
        SetTrayIcon(nullptr, nullptr);
        Conceal();
        if (m_dlgBoss.m_hWnd != nullptr) m_dlgBoss.ShowWindow(SW_HIDE);
        return 0;
    }
    m_bHidden = false;
    SetTrayIcon(m_hIcon, kTrayTip);
    Reveal();
    return 0;
}

LRESULT CWndGame::OnHotKeyBinding(WPARAM wParam, LPARAM lParam) {
    if (m_dlgBoss.m_hWnd != nullptr) m_dlgBoss.SendMessage(WM_HOTKEYBINDING, wParam, lParam);
    return 0;
}

// Without a tray there would be no icon to bring the game back: it goes to
// the taskbar or dock instead, and is not hidden.
void CWndGame::OnHideToTray() {
    if (IsTrayAvailable()) {
        SetHidden(true);
        return;
    }
    ShowWindow(SW_MINIMIZE);
}

// Commands

void CWndGame::OnMinimize() { PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0); }
void CWndGame::OnMaximize() { PostMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0); }
void CWndGame::OnRestore() { PostMessage(WM_SYSCOMMAND, SC_RESTORE, 0); }

void CWndGame::OnService() {
    m_btnService.StopBlink();
    if (m_dlgChat.m_hWnd == nullptr) return;
    if (m_dlgChat.IsWindowVisible()) {
        m_dlgChat.ShowWindow(SW_HIDE);
        return;
    }
    m_dlgChat.BringWindowToTop();
    m_dlgChat.ShowWindow(SW_SHOW);
}

void CWndGame::OnBossKeySettings() {
    m_dlgBoss.CenterWindow();
    m_dlgBoss.SetActiveWindow();
    m_dlgBoss.SetForegroundWindow();
    m_dlgBoss.ShowWindow(SW_SHOW);
}

void CWndGame::OnRefresh() {
    if (m_browser.m_hWnd != nullptr) m_browser.Refresh();
}

void CWndGame::OpenPage(const std::string& address) {
    ShellExecute(nullptr, "open", address, "", "", SW_SHOWMAXIMIZED);
}

void CWndGame::OnHome() { OpenPage(PortalHost()); }
void CWndGame::OnForum() { OpenPage(PortalHost() + "/forum-1050-1051-1.html"); }
void CWndGame::OnPay() {
    OpenPage(PortalHost() + "/order.html?gkey=qv&skey=" + EscapeUrlBytes(m_szSKey));
}

void CWndGame::OnExit() {
    if (HWND manager = FindWindowEx(m_hManagerWnd, nullptr, "GameManagerWin", nullptr)) {
        ::SendMessage(manager, WM_MANAGER_EXIT, 0, 0);
        return;
    }
    // While the question waits, the game manager may close the game and this
    // object with it: nothing of it is touched unless its window is still here.
    HWND hWnd = m_hWnd;
    const int answer =
        MessageBox(hWnd, "您确定要退出游戏吗？", "提示", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer == IDNO || CWnd::FromHandle(hWnd) != this) return;
    PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void CWndGame::OnSysCommand(UINT id, LPARAM lParam) {
    CSkinFlatPanel::OnSysCommand(id, lParam);
    const UINT command = id & 0xFFF0;
    if (command == SC_CLOSE) return;
    if (IsZoomed()) {
        m_btnMax.ShowWindow(SW_HIDE);
        m_btnRestore.ShowWindow(SW_SHOW);
        return;
    }
    if (command == SC_MOVE) return;
    CenterWindow();
    m_btnMax.ShowWindow(SW_SHOW);
    m_btnRestore.ShowWindow(SW_HIDE);
}

// F5 refreshes the game page wherever the focus is; the key then goes on to
// the focused child, which translates its own accelerators.
BOOL CWndGame::PreTranslateMessage(MSG* msg) {
    const bool isKey = msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST;
    const bool isMouse = msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST;
    if (!isKey && !isMouse) return CSkinFlatPanel::PreTranslateMessage(msg);
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F5) OnRefresh();
    CWnd* focus = GetFocus();
    if (focus != nullptr && IsChild(focus)) {
        while (focus->GetParent() != this) focus = focus->GetParent();
        if (focus->SendMessage(WM_FORWARDMSG, 0, reinterpret_cast<LPARAM>(msg)) != 0) return TRUE;
    }
    return CSkinFlatPanel::PreTranslateMessage(msg);
}

LRESULT CWndGame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MANAGER_WINDOW:
            m_hManagerWnd = reinterpret_cast<HWND>(wParam);
            return 0;
        case WM_MANAGER_CLOSE:
            PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_BOSS_KEY_TOGGLE:
            return OnHotKey(0, 0, 0);
        default:
            return CSkinFlatPanel::WindowProc(message, wParam, lParam);
    }
}

// Closing

void CWndGame::OnClose() {
    ShowWindow(SW_HIDE);
    if (m_dlgStartup.m_hWnd != nullptr) {
        if (m_dlgStartup.m_dlgLayer.m_hWnd != nullptr) m_dlgStartup.m_dlgLayer.ShowWindow(SW_HIDE);
        m_dlgStartup.ShowWindow(SW_HIDE);
    }
    if (m_dlgChat.m_hWnd != nullptr) m_dlgChat.ShowWindow(SW_HIDE);
    // An automatically entered game goes on in the system browser.
    if (!m_strAutoEntryURL.empty()) {
        ShellExecute(nullptr, "open", m_strAutoEntryURL, "", "", SW_SHOWMAXIMIZED);
    }
    Default();
}

void CWndGame::OnTimer(UINT_PTR id) {
    if (id != TIMER_RETURN_MEMORY) return;
    KillTimer(TIMER_RETURN_MEMORY);
    // What the start freed (its windows, the login page's side, the threads
    // that checked, downloaded and decoded) stays with the allocator, in
    // pages the game does not need; the system takes them back.
    malloc_trim(0);
}

void CWndGame::OnDestroy() {
    Default();
    SetTrayIcon(nullptr, nullptr);
}
