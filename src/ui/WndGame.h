#pragma once

#include <string>

#include "notify/Observer.h"
#include "service/DlgUpdate.h"
#include "ui/SkinFlatPanel.h"
#include "ui/VexlinDlg.h"

// The client's main window and the hub of its start: it owns the update
// dialog and the start-up dialog with its login layer, and moves the start
// on as the six notifications arrive. Hidden until the game is entered.
class CWndGame : public CSkinFlatPanel, public IObserver {
public:
    CWndGame();
    ~CWndGame() override;

    CDlgUpdate m_dlgUpdate;
    CVexlinDlg m_dlgStartup;
    // The game page address of an automatic entry.
    std::string m_strAutoEntryURL;
    // The game page address the player entered with.
    std::string m_strGameURL;

    // IObserver
    void OnNotify(INotification* notification) override;
    bool IsSame(IObserver* other) override { return other == this; }

protected:
    int OnCreate(CREATESTRUCT* cs);

private:
    void OnCheckUpdate();
    void OnStartUp();
    void EnterGame(const char* loginString);

    DECLARE_MESSAGE_MAP();
};
