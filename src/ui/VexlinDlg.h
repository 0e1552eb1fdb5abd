#pragma once

#include "framework/drawing/Image.h"
#include "framework/windows/Dialog.h"
#include "ui/DlgLayer.h"

// The start-up picture while the player logs in: a borderless window with
// per-pixel alpha, dragged by any point, with the login layer laid exactly
// over it and moved along. Closing it ends the process. Made ahead of the
// start-up, it stays hidden, its login page loading, until it is shown.
class CVexlinDlg : public CDialog {
public:
    static constexpr UINT IDD = 165;
    // The start-up picture, which the login layer lies over.
    static constexpr UINT kPicture = 140;

    CVexlinDlg();
    ~CVexlinDlg() override;

    HICON m_hIcon;
    CImage m_image;
    CDlgLayer m_dlgLayer;

    // Overridables

    BOOL PreTranslateMessage(MSG* msg) override;

    // Operations

    // Makes the windows hidden, the layer held until its StartUp.
    BOOL CreateAhead(CWnd* parent);
    BOOL OnInitDialog() override;

protected:
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    LRESULT OnNcHitTest(CPoint point);
    void OnMove(int x, int y);
    void OnClose();
    void OnDestroy();

private:
    // Shows the failure to the player; false, as OnInitDialog then answers.
    BOOL Refuse(const char* message);

    bool m_bAhead = false;

    DECLARE_MESSAGE_MAP();
};
