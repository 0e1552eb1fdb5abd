/*
 * Sets up a frameless chat window. The frame styles are removed as the dialog is attached.
 * Initialisation loads the icon and the title strip, sizes the window around the strip, and places
 * the browser and the close button. Painting draws the strip and the title. SetChatUrl drives the
 * browser's page, the close button posts WM_CLOSE, and hit testing makes the whole window a
 * caption to drag by.
 */
#include "ui/DlgChat.h"

#include "framework/drawing/Icon.h"
#include "framework/platform/Platform.h"
#include "framework/windows/Paint.h"
#include "skin/ImageRoutines.h"
#include "skin/MemDC.h"
#include "skin/PremultiplyAlpha.h"
#include "skin/TextStyleScope.h"
#include "skin/WindowRoutines.h"
#include "util/Log.h"

namespace {

constexpr UINT kTitleStrip = 141;
constexpr int kWidth = 439;
// The window is the strip's height and this much more.
constexpr int kBelowStrip = 397;

}  // namespace

BEGIN_MESSAGE_MAP(CDlgChat, CDialog)
    MessageEntry<WM_PAINT>(&CDlgChat::OnPaint),
    CommandEntry(ID_BTN_CLOSE, &CDlgChat::OnCloseButton),
    MessageEntry<WM_NCHITTEST>(&CDlgChat::OnNcHitTest),
    MessageEntry<WM_SHOWWINDOW>(&CDlgChat::OnShowWindow),
END_MESSAGE_MAP()

CDlgChat::CDlgChat() : CDialog(IDD) {}

CDlgChat::~CDlgChat() { DestroyIcon(m_hIcon); }

void CDlgChat::PreSubclassWindow() { RemoveDialogFrame(this); }

void CDlgChat::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_BROWSER, m_browser);
}

BOOL CDlgChat::OnInitDialog() {
    CDialog::OnInitDialog();
    m_browser.SetPageName("chat");
    // A chat message is the least trusted text the client shows: its script
    // raises no box of the client's.
    m_browser.SetSilent(TRUE);
    // The icon is loaded only once and is destroyed with the object.
    if (m_hIcon == nullptr) m_hIcon = LoadIcon(IDR_MAINFRAME);
    SetWindowIcon(m_hWnd, m_hIcon);
    if (!LoadPngResource(&m_imgTop, kTitleStrip)) {
        WriteLog("加载聊天图片失败！");
        return FALSE;
    }
    PremultiplyAlpha(&m_imgTop);
    const int stripHeight = m_imgTop.GetHeight();
    // A strip 40 pixels high gives a window 439 by 437.
    SetWindowPos(nullptr, 0, 0, kWidth, stripHeight + kBelowStrip, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    // The browser sits under the strip, 2 pixels in from the left and 4 narrower than the window's
    // set width.
    m_browser.SetWindowPos(nullptr, client.left + 2, client.top + stripHeight, 435, 395, SWP_NOZORDER);
    m_btnClose.Create("", WS_CHILD | WS_VISIBLE, CRect(), this, ID_BTN_CLOSE);
    m_btnClose.LoadImages(142, 143, 0, 0);
    CRect button;
    m_btnClose.GetClientRect(&button);
    // Sits in the top-right corner, 5 pixels in from the right and from the top.
    m_btnClose.SetWindowPos(nullptr, client.right - 5 - button.Width(), client.top + 5, 0, 0,
                            SWP_NOSIZE | SWP_NOZORDER);
    return TRUE;
}

void CDlgChat::SetChatUrl(const char* address) {
    if (address != nullptr) {
        m_strUrl = address;
        // Without a browser window yet, the address is only kept.
        if (m_browser.m_hWnd != nullptr && !m_strUrl.empty()) m_browser.Navigate2(m_strUrl);
        return;
    }
    // Stopping is asked for only when an address was set.
    if (m_browser.m_hWnd != nullptr && !m_strUrl.empty()) m_browser.Stop();
    m_strUrl.clear();
}

void CDlgChat::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC dc(&paint, &client, true);
    dc.FillSolidRect(client, RGB(16, 16, 16));
    CRect inset = client;
    // The strip is drawn 2 pixels in, so the dark fill shows as a rim around it.
    inset.DeflateRect(2, 2);
    m_imgTop.Draw(&dc, inset.left, inset.top);
    dc.SetBkMode(TRANSPARENT);
    TextStyleScope style(&dc, RGB(255, 255, 255));
    // The title starts 13 pixels into the strip and is centred over the strip's height.
    CRect title(inset.left + 13, inset.top, inset.right, inset.top + m_imgTop.GetHeight());
    dc.DrawText(GetWindowText(), &title, DT_VCENTER | DT_SINGLELINE);
}

void CDlgChat::OnCloseButton() { PostMessage(WM_CLOSE); }

// Every point reports caption, so the window drags from any part its child windows do not cover.
LRESULT CDlgChat::OnNcHitTest(CPoint) { return HTCAPTION; }

void CDlgChat::OnShowWindow(BOOL, UINT) { Default(); }

// Enter never closes the chat; typed into the chat page, it is the page's.
BOOL CDlgChat::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && msg->hwnd != m_browser.m_hWnd) {
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}
