/*
 * Shows the start-up picture as a per-pixel-alpha window and lays the login layer over it at the
 * same place and size. OnInitDialog loads and checks the picture, sizes and centres the window,
 * then creates the layer, hidden when CreateAhead asked for that. OnMove keeps the layer on the
 * window; closing ends the process.
 */
#include "ui/VexlinDlg.h"

#include <utility>

#include "framework/drawing/Icon.h"
#include "framework/platform/Platform.h"
#include "framework/windows/Paint.h"
#include "framework/windows/WinApp.h"
#include "skin/ImageRoutines.h"
#include "skin/PremultiplyAlpha.h"

namespace {

constexpr char kTitle[] = "Tidewake";

}  // namespace

BEGIN_MESSAGE_MAP(CVexlinDlg, CDialog)
    MessageEntry<WM_PAINT>(&CVexlinDlg::OnPaint),
    MessageEntry<WM_QUERYDRAGICON>(&CVexlinDlg::OnQueryDragIcon),
    MessageEntry<WM_NCHITTEST>(&CVexlinDlg::OnNcHitTest),
    MessageEntry<WM_MOVE>(&CVexlinDlg::OnMove),
    MessageEntry<WM_CLOSE>(&CVexlinDlg::OnClose),
    MessageEntry<WM_DESTROY>(&CVexlinDlg::OnDestroy),
END_MESSAGE_MAP()

CVexlinDlg::CVexlinDlg() : CDialog(IDD), m_hIcon(LoadIcon(IDR_MAINFRAME)) {}

// The icon is loaded in the constructor and released here.
CVexlinDlg::~CVexlinDlg() { DestroyIcon(m_hIcon); }

BOOL CVexlinDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // An unowned window, with a taskbar entry of its own.
    SetWindowIcon(m_hWnd, m_hIcon);
    SetWindowText(kTitle);
    // Without the picture the box is shown, the message loop is asked to quit with code 1, and
    // creation fails.
    if (!LoadPngResource(&m_image, kPicture)) {
        Refuse("启动界面图像装载失败!");
        PostQuitMessage(1);
        return FALSE;
    }
    // Premultiplying and per-pixel alpha need 32 bits per pixel.
    if (m_image.GetBPP() != 32) return Refuse("启动界面图像文件不是有效的32位像素色彩位图!");
    PremultiplyAlpha(&m_image);
    SetWindowPos(nullptr, 0, 0, m_image.GetWidth(), m_image.GetHeight(), SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    MakeLayeredWindow(this, &m_image);
    CRect rect;
    GetWindowRect(&rect);
    // Clearing the flag here makes a later creation of the window, after a destroy, shown at once.
    const bool ahead = std::exchange(m_bAhead, false);
    if (ahead) {
        m_dlgLayer.CreateHidden(CDlgLayer::IDD, this);
    } else {
        m_dlgLayer.Create(CDlgLayer::IDD, this);
    }
    // The layer takes the window's screen position and the picture's size, so it covers the
    // picture exactly.
    m_dlgLayer.SetWindowPos(nullptr, rect.left, rect.top, m_image.GetWidth(), m_image.GetHeight(),
                            SWP_NOZORDER);
    // Created ahead, both windows stay hidden until the game window shows them at NT_START_UP.
    if (ahead) return TRUE;
    m_dlgLayer.ShowWindow(SW_SHOW);
    ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CVexlinDlg::CreateAhead(CWnd* parent) {
    m_bAhead = true;
    m_dlgLayer.HoldUntilStartUp();
    return Create(IDD, parent);
}

// The box runs a nested loop, in which the dialog may go with its owner: the
// callers touch nothing of it afterwards.
BOOL CVexlinDlg::Refuse(const char* message) {
    MessageBox(m_hWnd, message, kTitle, MB_OK);
    return FALSE;
}

// Esc and Enter never end the start-up.
BOOL CVexlinDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) {
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CVexlinDlg::OnPaint() {
    if (!IsIconic()) {
        Default();
        return;
    }
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(client, RGB(0, 0, 0));
    // For example, a client 100 wide and an icon 32 wide put the icon at (100 - 32 + 1) / 2 = 34.
    dc.DrawIcon((client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2,
                (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2, m_hIcon);
}

HCURSOR CVexlinDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }

// Every point counts as the caption, so the whole picture drags the window.
LRESULT CVexlinDlg::OnNcHitTest(CPoint) { return HTCAPTION; }

// The dialog has no frame: its client origin is its window origin.
void CVexlinDlg::OnMove(int x, int y) {
    Default();
    if (m_dlgLayer.m_hWnd != nullptr) {
        m_dlgLayer.SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
}

// The picture goes with the window; OnInitDialog loads it again.
void CVexlinDlg::OnDestroy() {
    m_image.Destroy();
    CDialog::OnDestroy();
}

void CVexlinDlg::OnClose() {
    DestroyWindow();
    // The process ends with code 0 right after the window goes.
    ExitProcess(0);
}
