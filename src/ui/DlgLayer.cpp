#include "ui/DlgLayer.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "framework/windows/Paint.h"
#include "notify/NotificationCenter.h"
#include "service/LoginToken.h"
#include "service/OperatorHosts.h"
#include "service/OperatorSites.h"
#include "service/UrlFetch.h"
#include "skin/ImageRoutines.h"
#include "ui/VexlinDlg.h"
#include "util/Log.h"
#include "util/PrivateProfile.h"
#include "util/Text.h"

namespace {

constexpr COLORREF kColourKey = RGB(255, 0, 255);
constexpr char kSettingsFile[] = "./setup.ini";
constexpr char kSection[] = "Setup";
constexpr char kTokenKey[] = "Auth_CreateBy";
constexpr std::size_t kTokenUnits = 256;

std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Posts `name` with the login string; what the receiver does with it may fail
// without undoing the hand-over.
void PostLoginString(const char* name, const std::string& loginString) {
    try {
        PostNotification(name, reinterpret_cast<std::intptr_t>(loginString.c_str()));
    } catch (...) {
    }
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgLayer, CDialog)
    CommandEntry(ID_BTN_CLOSE, &CDlgLayer::OnBtnClose),
    CommandEntry(ID_BTN_MIN, &CDlgLayer::OnBtnMin),
    CommandEntry(ID_UPDATE_NOTE, &CDlgLayer::OnUpdateNow),
    MessageEntry<WM_ERASEBKGND>(&CDlgLayer::OnEraseBkgnd),
    MessageEntry<WM_TIMER>(&CDlgLayer::OnTimer),
END_MESSAGE_MAP()

const EventSinkMap* CDlgLayer::GetEventSinkMap() const {
    static const EventSinkMap map{
        nullptr, {BeforeNavigate2Entry(IDC_BROWSER, &CDlgLayer::OnBeforeNavigate2)}};
    return &map;
}

CDlgLayer::CDlgLayer() : CDialog(IDD) {}

void CDlgLayer::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_BROWSER, m_browser);
}

BOOL CDlgLayer::OnInitDialog() {
    CDialog::OnInitDialog();
    ModifyStyleEx(0, WS_EX_LAYERED);
    SetLayeredWindowAttributes(this, kColourKey, 255, LWA_COLORKEY | LWA_ALPHA);
    CImage picture;
    LoadPngResource(&picture, CVexlinDlg::kPicture);
    m_browser.SetWindowPos(nullptr, 331, 95, 602, 470, SWP_NOZORDER);
    CreateButtons(picture);
    m_strMarker = "gamelogin";
    m_browser.SetPageName("login");
    m_browser.SetSilent(TRUE);
    m_browser.Navigate2(PortalHost() + "/mini/qv/login.php");
    if (!m_bHeld) SetTimer(TIMER_AUTO_LOGIN, 10);
    return TRUE;
}

void CDlgLayer::StartUp() {
    if (!std::exchange(m_bHeld, false) || m_hWnd == nullptr) return;
    SetTimer(TIMER_AUTO_LOGIN, 10);
    const std::string held = std::exchange(m_strHeldLogin, {});
    if (!held.empty()) PostLoginString(NT_ENTER_GAME, held);
}

// The buttons blend over the part of the start-up picture they cover.
void CDlgLayer::CreateButtons(CImage& picture) {
    const struct {
        GTButton& button;
        UINT id;
        UINT hoverImage;
        UINT normalImage;
        CPoint position;
    } buttons[] = {{m_btnMin, ID_BTN_MIN, 147, 148, CPoint(871, 71)},
                   {m_btnClose, ID_BTN_CLOSE, 144, 145, CPoint(906, 67)}};
    for (const auto& b : buttons) {
        b.button.Create("", WS_CHILD | WS_VISIBLE, CRect(), this, b.id);
        b.button.LoadImages(b.hoverImage, b.normalImage, 0, 0);
        b.button.SetWindowPos(nullptr, b.position.x, b.position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    CDC* pictureDC = picture.GetDC();
    for (const auto& b : buttons) b.button.CaptureBackground(pictureDC);
    picture.ReleaseDC();
}

void CDlgLayer::OnBtnClose() {
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_CLOSE);
}

void CDlgLayer::OnBtnMin() {
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_SYSCOMMAND, SC_MINIMIZE);
}

// The line exists only while it has something to say: a child window hidden
// over the colour-keyed layer would still cut its place out of the picture.
void CDlgLayer::SetUpdateNote(const std::string& note) {
    if (note.empty()) {
        if (m_updateNote.m_hWnd != nullptr) m_updateNote.DestroyWindow();
        return;
    }
    // In the login frame's header, over its rule, clear of the buttons.
    if (m_updateNote.m_hWnd == nullptr) {
        m_updateNote.Create(CRect(488, 62, 862, 84), this, ID_UPDATE_NOTE);
    }
    m_updateNote.SetNote(note);
}

void CDlgLayer::OnUpdateNow() {
    SetUpdateNote("");
    PostNotification(NT_CHECK_UPDATE, reinterpret_cast<std::intptr_t>(kUpdateAskedByPlayer));
}

// Every pixel painted in the key colour is transparent: the picture below
// shows through all but the browser and the buttons.
BOOL CDlgLayer::OnEraseBkgnd() {
    CRect client;
    GetClientRect(&client);
    CClientDC dc(this);
    dc.FillSolidRect(client, kColourKey);
    return FALSE;
}

void CDlgLayer::OnTimer(UINT_PTR id) {
    if (id == TIMER_AUTO_LOGIN) {
        // Stopped first: the exchange may take long, and runs once.
        KillTimer(TIMER_AUTO_LOGIN);
        TryAutoLogin();
    }
    Default();
}

// Only the login page itself says where the game is, and only on the
// operator's sites: a frame may hold another site's document.
void CDlgLayer::OnBeforeNavigate2(BrowserFrame frame, const std::string& url, bool& cancel) {
    if (frame != BrowserFrame::Top || LowerCase(url).find(m_strMarker) == std::string::npos ||
        !OperatorSites::Current().AllowsAddress(url)) {
        return;
    }
    cancel = true;
    if (m_bHeld) {
        m_strHeldLogin = url;
        return;
    }
    PostLoginString(NT_ENTER_GAME, url);
}

// A reply that crossed the network names the game: it leads nowhere but to
// the operator's sites, whatever it says.
void CDlgLayer::PostGameAddress(const std::string& loginString) {
    if (!OperatorSites::Current().AllowsAddress(loginString)) {
        WriteLog("自动登录的游戏地址不在运营方网站上，改为手动登录：%s", loginString);
        return;
    }
    PostLoginString(NT_AUTO_ENTER_GAME, loginString);
}

void CDlgLayer::TryAutoLogin() {
    const std::string value =
        GetPrivateProfileString(kSection, kTokenKey, "", kTokenUnits, kSettingsFile);
    if (value.empty()) return;
    if (const std::string token = AutoLoginToken(value); !token.empty()) {
        const std::string exchange =
            AdminHost() + "/LoginGetAuthStr.php?s=" + EscapeUrlBytes(token);
        ReplyBuffer reply;
        std::string loginString;
        if (GetURLRet(exchange.c_str(), reply) && LoginStringOfReply(reply.data(), loginString)) {
            PostGameAddress(loginString);
        }
    }
    // The token is good for one try, whatever came of it.
    WritePrivateProfileString(kSection, kTokenKey, nullptr, kSettingsFile);
}
