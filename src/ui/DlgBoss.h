#pragma once

#include <cstdint>

#include "framework/drawing/Image.h"
#include "framework/windows/Controls.h"
#include "framework/windows/Dialog.h"
#include "skin/GTButton.h"

// The boss-key settings: a check box turns the boss key on or off, the
// combination is typed while it is checked, and the confirm button registers
// and stores it. Created hidden with the game window; its creation registers
// the stored boss key.
class CDlgBoss : public CDialog {
public:
    static constexpr UINT IDD = 176;
    static constexpr UINT ID_BTN_CLOSE = 116;
    static constexpr UINT ID_BTN_OK = 117;
    static constexpr UINT ID_CHK_ENABLE = 118;
    static constexpr UINT IDC_EDIT_KEY = 1004;

    CDlgBoss();

    CImage m_imgBackground;
    GTButton m_btnDlgClose;
    GTButton m_btnDlgOK;
    GTButton m_chkEnable;
    std::uint32_t m_dwCapturedKey = 0;
    std::uint32_t m_dwHotKey = 0;
    CEdit m_editKey;

    // Overridables

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    void OnBtnClose();
    void OnBtnOK();
    void OnChkEnable();
    // The desktop answered about the boss key: its line is drawn anew.
    LRESULT OnHotKeyBinding(WPARAM wParam, LPARAM lParam);

private:
    void CreateButtons();
    void RegisterStoredKey();
    // Takes the combination held at a key-down as the one typed.
    void CaptureCombination(UINT virtualKey);
    // Stores the boss key; false, once the player was told so, when it cannot be.
    bool Store(std::uint32_t value);

    DECLARE_MESSAGE_MAP();
};
