/*
 * Runs the boss-key dialog around two values: m_dwHotKey, the combination registered and stored,
 * and m_dwCapturedKey, the one last typed. Initialisation registers the stored key and starts both
 * values equal. While the check box is checked, key-downs are taken before normal dialog handling
 * and become the typed combination. Confirming registers and stores that combination when it
 * differs from the stored one. Unchecking drops the key at once, and a desktop's later answer
 * about the binding only repaints the line drawn from it.
 */
#include "ui/DlgBoss.h"

#include "framework/platform/Platform.h"
#include "framework/windows/Paint.h"
#include "skin/ImageRoutines.h"
#include "skin/PremultiplyAlpha.h"
#include "skin/TextStyleScope.h"
#include "ui/BossKey.h"
#include "util/Log.h"

namespace {

constexpr UINT kBackground = 167;
constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE;

// The high bit of GetKeyState is set while the key is held.
bool IsDown(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

}  // namespace

BEGIN_MESSAGE_MAP(CDlgBoss, CDialog)
    MessageEntry<WM_SIZE>(&CDlgBoss::OnSize),
    MessageEntry<WM_PAINT>(&CDlgBoss::OnPaint),
    CommandEntry(ID_BTN_CLOSE, &CDlgBoss::OnBtnClose),
    CommandEntry(ID_BTN_OK, &CDlgBoss::OnBtnOK),
    CommandEntry(ID_CHK_ENABLE, &CDlgBoss::OnChkEnable),
    RawMessageEntry(WM_HOTKEYBINDING, &CDlgBoss::OnHotKeyBinding),
END_MESSAGE_MAP()

CDlgBoss::CDlgBoss() : CDialog(IDD) {}

void CDlgBoss::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_EDIT_KEY, m_editKey);
}

BOOL CDlgBoss::OnInitDialog() {
    CDialog::OnInitDialog();
    // A missing picture ends set-up before the buttons exist and before the stored key is
    // registered.
    if (!LoadPngResource(&m_imgBackground, kBackground)) {
        WriteLog("加载聊天图片失败！");
        return FALSE;
    }
    PremultiplyAlpha(&m_imgBackground);
    // The window takes the picture's size and keeps its position.
    SetWindowPos(nullptr, 0, 0, m_imgBackground.GetWidth(), m_imgBackground.GetHeight(),
                 SWP_NOMOVE | SWP_NOZORDER);
    CreateButtons();
    m_editKey.SetWindowPos(nullptr, 118, 53, 108, 25, SWP_NOZORDER);
    m_editKey.ShowWindow(SW_SHOW);
    // The edit stays disabled until a stored key registers or the box is checked.
    m_editKey.EnableWindow(FALSE);
    RegisterStoredKey();
    // Because both values start equal, confirming with nothing typed registers nothing anew.
    m_dwCapturedKey = m_dwHotKey;
    return TRUE;
}

void CDlgBoss::CreateButtons() {
    const struct {
        GTButton& button;
        UINT id;
        DWORD style;
        const char* caption;
        UINT hoverImage;
        UINT normalImage;
        UINT pressedImage;
        int layout;
        CPoint position;
    } buttons[] = {
        {m_btnDlgClose, ID_BTN_CLOSE, kChildStyle, "", 142, 143, 0, 0, CPoint(305, 8)},
        {m_btnDlgOK, ID_BTN_OK, kChildStyle, "", 178, 179, 0, 0, CPoint(238, 55)},
        {m_chkEnable, ID_CHK_ENABLE, kChildStyle | BS_AUTOCHECKBOX, "启用老板键", 0, 180, 181, 1,
         CPoint(42, 114)},
    };
    // The check box has no hover image and uses layout 1; the two plain buttons have no pressed
    // image.
    for (const auto& b : buttons) {
        b.button.Create(b.caption, b.style, CRect(), this, b.id);
        b.button.LoadImages(b.hoverImage, b.normalImage, b.pressedImage, b.layout);
        b.button.SetWindowPos(nullptr, b.position.x, b.position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
}

// A stored combination the system refuses is erased: what is stored is what works.
void CDlgBoss::RegisterStoredKey() {
    m_dwHotKey = ReadBossKey();
    if (m_dwHotKey == 0) return;
    if (!RegisterBossKey(m_dwHotKey)) {
        m_dwHotKey = 0;
        SaveBossKey(0);
        return;
    }
    m_editKey.SetWindowText(CombinationText(m_dwHotKey));
    m_editKey.EnableWindow(TRUE);
    if (!m_chkEnable.m_bChecked) m_chkEnable.SetChecked();
}

// While the box is checked, every key-down in the dialog is a combination;
// nothing of it reaches the edit or acts on the dialog.
BOOL CDlgBoss::PreTranslateMessage(MSG* msg) {
    // System key-downs count too, so combinations with Alt are caught.
    const bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool ours = msg->hwnd == m_hWnd || IsChild(CWnd::FromHandle(msg->hwnd));
    if (!keyDown || !ours || !m_chkEnable.m_bChecked) return CDialog::PreTranslateMessage(msg);
    CaptureCombination(static_cast<UINT>(msg->wParam));
    return TRUE;
}

void CDlgBoss::CaptureCombination(UINT virtualKey) {
    m_dwCapturedKey = 0;
    // The modifiers are the ones held when the key-down is translated: Ctrl held with K gives
    // (MOD_CONTROL << 16) | 'K'. Ctrl pressed alone adds no key, because VK_CONTROL has no display
    // name.
    if (IsDown(VK_CONTROL)) m_dwCapturedKey |= MOD_CONTROL << 16;
    if (IsDown(VK_MENU)) m_dwCapturedKey |= MOD_ALT << 16;
    if (IsDown(VK_SHIFT)) m_dwCapturedKey |= MOD_SHIFT << 16;
    if (!KeyDisplayName(virtualKey).empty()) m_dwCapturedKey |= virtualKey;
    m_editKey.SetWindowText(CombinationText(m_dwCapturedKey));
}

void CDlgBoss::OnSize(UINT, int, int) { Default(); }

void CDlgBoss::OnPaint() {
    CPaintDC dc(this);
    m_imgBackground.Draw(&dc, 0, 0);
    dc.SetBkMode(TRANSPARENT);
    TextStyleScope style(&dc, RGB(255, 255, 255));
    CRect prompt(18, 59, 118, 78);
    dc.DrawText("请输入老板键：", &prompt, DT_LEFT | DT_SINGLELINE);
    // The binding line ends eight pixels short of the picture's right edge, and it is empty for a
    // key grab.
    CRect binding(18, 137, m_imgBackground.GetWidth() - 8, 153);
    dc.DrawText(BossKeyBindingLine(), &binding, DT_LEFT | DT_SINGLELINE);
}

LRESULT CDlgBoss::OnHotKeyBinding(WPARAM, LPARAM) {
    // No erase is needed, because the picture repaints the whole window.
    Invalidate(FALSE);
    return 0;
}

void CDlgBoss::OnBtnClose() { PostMessage(WM_SYSCOMMAND, SC_CLOSE); }

void CDlgBoss::OnBtnOK() {
    if (m_chkEnable.m_bChecked) {
        // A lone modifier, or a key without any modifier, is refused here and the dialog stays
        // open.
        if (!IsUsableBossKey(m_dwCapturedKey)) {
            MessageBox(m_hWnd, "您设置的老板键过于简单，请使用组合键：Ctrl/Alt/Shift+其他按键。",
                       "Tidewake", MB_OK);
            return;
        }
        // An unchanged combination only closes the dialog.
        if (m_dwCapturedKey != m_dwHotKey) {
            if (RegisterBossKey(m_dwCapturedKey)) {
                m_dwHotKey = m_dwCapturedKey;
                // The player is told, with the dialog still open.
                if (!Store(m_dwHotKey)) return;
            } else if (m_dwHotKey != 0) {
                // Refused: the previous key, still the stored one, works again.
                RegisterBossKey(m_dwHotKey);
            }
        }
    }
    OnBtnClose();
}

void CDlgBoss::OnChkEnable() {
    const bool checked = m_chkEnable.m_bChecked;
    m_editKey.EnableWindow(checked ? TRUE : FALSE);
    // Checking only enables typing, and registration waits for confirm. m_dwCapturedKey is kept,
    // so checking again and confirming registers it anew, since it then differs from the zeroed
    // m_dwHotKey.
    if (checked) return;
    m_dwHotKey = 0;
    UnregisterBossKey();
    Store(0);
    Invalidate(FALSE);
}

bool CDlgBoss::Store(std::uint32_t value) {
    if (SaveBossKey(value)) return true;
    MessageBox(m_hWnd,
               "老板键无法保存：无法写入" + BossKeySettingsFile() +
                   "。本次运行中设置有效，下次启动时需要重新设置。",
               "Tidewake", MB_OK);
    return false;
}
