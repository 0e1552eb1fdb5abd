/*
 * Implements the button and edit controls on top of CWnd. For a button, DefWindowProc turns mouse
 * messages into a pressed state; a release inside the button toggles an auto check box and sends
 * WM_COMMAND with BN_CLICKED to the parent. WM_PAINT first lets the parent's reflected WM_CTLCOLOR
 * handler prepare the DC. It then hands an owner-drawn button to DrawItem, or paints a plain face
 * with the caption. CEdit only creates an "EDIT" window.
 */
#include "framework/windows/Controls.h"

#include "framework/windows/Paint.h"

BOOL CButton::Create(const std::string& caption, DWORD style, const CRect& rect, CWnd* parent,
                     UINT id) {
    return CWnd::Create("BUTTON", caption, style, rect, parent, id);
}

int CButton::GetCheck() const { return m_nCheck; }

void CButton::SetCheck(int check) {
    m_nCheck = check;
    Invalidate(FALSE);
}

void CButton::DrawItem(DRAWITEMSTRUCT*) {}

LRESULT CButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_LBUTTONDOWN:
            m_bPressed = true;
            Invalidate(FALSE);
            return 0;
        case WM_LBUTTONUP: {
            // The flag is cleared before the checks below, so it is saved first. A release with no
            // press on this button, for example after the press began elsewhere, sends no click.
            const bool wasPressed = m_bPressed;
            m_bPressed = false;
            Invalidate(FALSE);
            CRect client;
            GetClientRect(&client);
            // A release outside the client area cancels the click, even if the press was inside.
            if (!wasPressed || !client.PtInRect(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))) {
                return 0;
            }
            // Only the auto check box toggles itself: 0 becomes 1, and any other value, such as 2,
            // becomes 0.
            if ((GetStyle() & BS_TYPEMASK) == BS_AUTOCHECKBOX) m_nCheck = m_nCheck == 0 ? 1 : 0;
            if (CWnd* parent = GetParent()) {
                // The control id goes in the low word of wParam, BN_CLICKED in the high word, and
                // the button's handle in lParam.
                parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(GetDlgCtrlID()), BN_CLICKED),
                                    reinterpret_cast<LPARAM>(m_hWnd));
            }
            return 0;
        }
        // A press that leaves the button is forgotten, so a later release back inside sends no
        // click.
        case WM_MOUSELEAVE:
            m_bPressed = false;
            return 0;
        default:
            return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

void CButton::Paint() {
    CPaintDC dc(this);
    SendMessage(WM_REFLECT_BASE + WM_CTLCOLOR, reinterpret_cast<WPARAM>(&dc), CTLCOLOR_BTN);
    // The reflected handler runs arbitrary code and may have destroyed this button, so drawing
    // stops if the handle is gone.
    if (m_hWnd == nullptr) return;
    DRAWITEMSTRUCT drawItem;
    drawItem.CtlID = GetDlgCtrlID();
    drawItem.itemState = m_bPressed ? ODS_SELECTED : 0;
    drawItem.hwndItem = m_hWnd;
    drawItem.pDC = &dc;
    GetClientRect(&drawItem.rcItem);
    // The button type is the low four bits of the style, so other style bits don't hide
    // BS_OWNERDRAW.
    if ((GetStyle() & BS_TYPEMASK) == BS_OWNERDRAW) {
        DrawItem(&drawItem);
        return;
    }
    // A plain button: a face, a frame and its caption.
    CRect face = drawItem.rcItem;
    dc.FillSolidRect(face, m_bPressed ? RGB(200, 200, 200) : RGB(225, 225, 225));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SelectStockObject(DEFAULT_GUI_FONT);
    dc.DrawText(GetWindowText(), &face, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

BOOL CEdit::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CWnd::Create("EDIT", "", style, rect, parent, id);
}
