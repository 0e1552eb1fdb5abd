#pragma once

#include <string>

#include "browser/WebBrowser2.h"
#include "framework/drawing/Image.h"
#include "framework/windows/Dialog.h"
#include "skin/GTButton.h"

// The customer-service chat: a borderless popup with a title strip and the
// operator's chat page. Created hidden on the first game entry; the game
// window shows and hides it, names the agent in its title and gives it its
// page. Its close button and Esc only hide it.
class CDlgChat : public CDialog {
public:
    static constexpr UINT IDD = 134;
    static constexpr UINT IDC_BROWSER = 1003;
    static constexpr UINT ID_BTN_CLOSE = 101;

    CDlgChat();
    ~CDlgChat() override;

    CWebBrowser2 m_browser;
    std::string m_strUrl;
    CImage m_imgTop;
    GTButton m_btnClose;

    // Operations

    // With an address, keeps it and loads it (an empty one loads nothing);
    // without (null), stops the page and forgets the address.
    void SetChatUrl(const char* address);

    // Overridables

    void PreSubclassWindow() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnInitDialog() override;

protected:
    void OnPaint();
    void OnCloseButton();
    LRESULT OnNcHitTest(CPoint point);
    void OnShowWindow(BOOL show, UINT status);

private:
    HICON m_hIcon = nullptr;

    DECLARE_MESSAGE_MAP();
};
