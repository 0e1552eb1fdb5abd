#pragma once

#include <memory>
#include <vector>

#include "framework/windows/Wnd.h"

// Binds a dialog's controls to member objects.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

// Makes `control` the object behind control `id` of the dialog.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

// A modeless dialog built from a registered template: the window and its
// controls are created, then WM_INITDIALOG runs OnInitDialog. Esc and Enter
// become IDCANCEL and IDOK, which hide the dialog; Enter typed into a hosted
// control (a web page) is the control's.
class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId = 0);
    ~CDialog() override;

    // Operations

    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // As Create, but the dialog stays hidden, whatever its template says,
    // until it is shown.
    BOOL CreateHidden(UINT templateId, CWnd* parent = nullptr);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Overridables

    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();
    virtual void OnCancel();
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    BOOL CreateFromTemplate(UINT templateId, CWnd* parent, bool showAsTemplateSays);
    bool CreateControls(UINT templateId);

    UINT m_nTemplateId;
    // The objects of template controls that no member has taken over.
    std::vector<std::unique_ptr<CWnd>> m_templateControls;
};
