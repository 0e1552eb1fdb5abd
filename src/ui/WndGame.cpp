#include "ui/WndGame.h"

#include "notify/NotificationCenter.h"

namespace {

constexpr const char* kNotifications[] = {NT_CHECK_UPDATE,    NT_START_UP,   NT_ENTER_GAME,
                                          NT_AUTO_ENTER_GAME, NT_GET_GSNAME, NT_GET_NEWMSG};

const char* StringOf(const INotification* notification) {
    return reinterpret_cast<const char*>(notification->GetParam1());
}

}  // namespace

BEGIN_MESSAGE_MAP(CWndGame, CSkinFlatPanel)
    MessageEntry<WM_CREATE>(&CWndGame::OnCreate),
END_MESSAGE_MAP()

CWndGame::CWndGame() = default;

CWndGame::~CWndGame() {
    for (const char* name : kNotifications) NotificationCenter::Instance()->RemoveObserver(name, this);
}

int CWndGame::OnCreate(CREATESTRUCT* cs) {
    if (CSkinFlatPanel::OnCreate(cs) == -1) return -1;
    for (const char* name : kNotifications) NotificationCenter::Instance()->AddObserver(name, this);
    return 0;
}

void CWndGame::OnNotify(INotification* notification) {
    if (notification == nullptr) return;
    const std::string name = notification->GetName();
    if (name == NT_CHECK_UPDATE) {
        OnCheckUpdate();
    } else if (name == NT_START_UP) {
        OnStartUp();
    } else if (name == NT_ENTER_GAME) {
        EnterGame(StringOf(notification));
    } else if (name == NT_AUTO_ENTER_GAME && StringOf(notification) != nullptr) {
        m_strAutoEntryURL = StringOf(notification);
        EnterGame(StringOf(notification));
    }
}

void CWndGame::OnCheckUpdate() {
    if (m_dlgUpdate.m_hWnd == nullptr) m_dlgUpdate.Create(CDlgUpdate::IDD, nullptr);
    m_dlgUpdate.CenterWindow();
    m_dlgUpdate.BringWindowToTop();
    m_dlgUpdate.ShowWindow(SW_SHOW);
}

void CWndGame::OnStartUp() {
    m_strAutoEntryURL.clear();
    if (m_dlgUpdate.m_hWnd != nullptr) m_dlgUpdate.ShowWindow(SW_HIDE);
    if (m_dlgStartup.m_hWnd == nullptr) {
        m_dlgStartup.Create(CVexlinDlg::IDD, this);
        m_dlgStartup.CenterWindow();
        m_dlgStartup.BringWindowToTop();
    }
    if (m_dlgStartup.m_dlgLayer.m_hWnd != nullptr) m_dlgStartup.m_dlgLayer.ShowWindow(SW_SHOW);
    m_dlgStartup.ShowWindow(SW_SHOW);
}

void CWndGame::EnterGame(const char* loginString) {
    if (loginString == nullptr) return;
    m_strGameURL = loginString;
    if (m_dlgStartup.m_hWnd == nullptr) return;
    if (m_dlgStartup.m_dlgLayer.m_hWnd != nullptr) m_dlgStartup.m_dlgLayer.ShowWindow(SW_HIDE);
    m_dlgStartup.ShowWindow(SW_HIDE);
}
