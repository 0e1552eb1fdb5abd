#pragma once

#include "framework/drawing/DC.h"
#include "framework/windows/Wnd.h"

// Button styles.
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_OWNERDRAW = 0xB;
inline constexpr DWORD BS_TYPEMASK = 0xF;
// Edit styles.
inline constexpr DWORD ES_AUTOHSCROLL = 0x80;
// The control kind a reflected WM_CTLCOLOR names.
inline constexpr UINT CTLCOLOR_BTN = 3;

// What an owner-drawn button is asked to draw.
struct DRAWITEMSTRUCT {
    UINT CtlID = 0;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    CDC* pDC = nullptr;
    CRect rcItem;
};

// A push button or check box. A click reaches the parent as WM_COMMAND with
// the button's id and BN_CLICKED. An owner-drawn button is drawn by DrawItem,
// after its reflected WM_CTLCOLOR, with ODS_SELECTED while it is held down.
class CButton : public CWnd {
public:
    BOOL Create(const std::string& caption, DWORD style, const CRect& rect, CWnd* parent, UINT id);

    // Overridables

    virtual void DrawItem(DRAWITEMSTRUCT* drawItem);

    // Operations

    int GetCheck() const;
    void SetCheck(int check);

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint();
    bool m_bPressed = false;
    int m_nCheck = 0;
};

// A single-line edit control; its text is the window text.
class CEdit : public CWnd {
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
};
