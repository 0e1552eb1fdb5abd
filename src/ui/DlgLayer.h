#pragma once

#include <string>

#include "browser/EventSink.h"
#include "browser/WebBrowser2.h"
#include "framework/windows/Dialog.h"
#include "skin/GTButton.h"
#include "ui/UpdateNoteBar.h"

// The login window laid over the start-up picture: transparent but for the
// login page's browser and two buttons. The address the login page goes to
// once the player is in ("gamelogin" in it, in any case) becomes the game
// page: the navigation is cancelled and posted as NT_ENTER_GAME. Once, right
// after it opens, a one-time token from "./setup.ini" may log in instead
// (NT_AUTO_ENTER_GAME). When the update was put off, a line in the login
// frame's header says so, with a link that asks for it now (NT_CHECK_UPDATE,
// its first value kUpdateAskedByPlayer).
// A layer made ahead of the start-up (HoldUntilStartUp) loads its page while
// the version check travels but acts on nothing until StartUp: a game address
// the page leads to is held, and the automatic login waits.
class CDlgLayer : public CDialog, public IEventSink {
public:
    static constexpr UINT IDD = 103;
    static constexpr UINT IDC_BROWSER = 1000;
    static constexpr UINT ID_BTN_CLOSE = 109;
    static constexpr UINT ID_BTN_MIN = 110;
    static constexpr UINT ID_UPDATE_NOTE = 111;
    static constexpr UINT_PTR TIMER_AUTO_LOGIN = 100;
    // What NT_CHECK_UPDATE carries when the player asks for the update.
    static constexpr char kUpdateAskedByPlayer[] = "立即更新";

    CDlgLayer();

    CWebBrowser2 m_browser;
    GTButton m_btnClose;
    GTButton m_btnMin;
    CUpdateNoteBar m_updateNote;
    std::string m_strMarker;

    // Shows why the update was put off; empty hides the line.
    void SetUpdateNote(const std::string& note);

    // Called before the layer is made: it waits for StartUp.
    void HoldUntilStartUp() { m_bHeld = true; }
    // NT_START_UP has come: hands over a game address the page led to
    // meanwhile, and gives the automatic login its turn. What the hand-over
    // sets off may close the layer.
    void StartUp();

    // Overridables

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Esc and Enter leave the login where it is: only the game's start hides it.
    void OnOK() override {}
    void OnCancel() override {}
    const EventSinkMap* GetEventSinkMap() const override;

protected:
    void OnBtnClose();
    void OnBtnMin();
    void OnUpdateNow();
    BOOL OnEraseBkgnd();
    void OnTimer(UINT_PTR id);
    void OnBeforeNavigate2(BrowserFrame frame, const std::string& url, bool& cancel);

private:
    void CreateButtons(CImage& picture);
    void TryAutoLogin();
    // Posts NT_AUTO_ENTER_GAME with the token exchange's login string.
    void PostGameAddress(const std::string& loginString);

    bool m_bHeld = false;
    // The game address the page led to while held.
    std::string m_strHeldLogin;

    DECLARE_MESSAGE_MAP();
};
