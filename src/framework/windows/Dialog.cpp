/*
 * Builds modeless dialogs from registered templates. The frame window is created hidden and sized
 * from dialog units, and each template control gets a default object kept in m_templateControls.
 * WM_INITDIALOG then runs OnInitDialog, whose UpdateData calls DoDataExchange, where DDX_Control
 * moves controls onto member objects. The dialog is shown only if its template asks for it.
 * PreTranslateMessage turns Esc and Enter into IDCANCEL and IDOK, and OnCommand routes these to
 * OnOK and OnCancel.
 */
#include "framework/windows/Dialog.h"

#include "framework/windows/Controls.h"
#include "framework/windows/DialogTemplate.h"
#include "framework/windows/Occ.h"
#include "framework/windows/detail/WindowHandle.h"

namespace {

// Converts both corner and size, e.g. x = 10 units gives 10 * 6 / 4 = 15 pixels.
CRect PixelRect(int x, int y, int cx, int cy) {
    return CRect(CPoint(DialogUnitsToPixelsX(x), DialogUnitsToPixelsY(y)),
                 CSize(DialogUnitsToPixelsX(cx), DialogUnitsToPixelsY(cy)));
}

// The object a template control starts with, until DDX_Control hands the
// window to a member.
std::unique_ptr<CWnd> MakeControlObject(const std::string& windowClass) {
    if (windowClass == "EDIT") return std::make_unique<CEdit>();
    if (windowClass == "BUTTON") return std::make_unique<CButton>();
    // Any other class, including a hosted control's class id, starts as a plain CWnd.
    return std::make_unique<CWnd>();
}

}  // namespace

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    // A member that is already attached is left as it is, so a later UpdateData doesn't subclass
    // it again.
    if (control.m_hWnd != nullptr) return;
    CWnd* item = pDX->m_pDlgWnd->GetDlgItem(static_cast<UINT>(id));
    // An id with no such control leaves the member unattached.
    if (item != nullptr) control.SubclassWindow(item->m_hWnd);
}

CDialog::CDialog(UINT templateId) : m_nTemplateId(templateId) {}

CDialog::~CDialog() {
    // The controls go with the dialog window, before their objects.
    if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    return CreateFromTemplate(templateId, parent, true);
}

BOOL CDialog::CreateHidden(UINT templateId, CWnd* parent) {
    return CreateFromTemplate(templateId, parent, false);
}

BOOL CDialog::CreateFromTemplate(UINT templateId, CWnd* parent, bool showAsTemplateSays) {
    const DialogTemplate* dialog = FindDialogTemplate(templateId);
    if (dialog == nullptr) return FALSE;
    m_nTemplateId = templateId;
    if (!CreateEx(dialog->exStyle, framework::kDialogClass, dialog->title, dialog->style & ~WS_VISIBLE,
                  PixelRect(0, 0, dialog->cx, dialog->cy), parent, 0)) {
        return FALSE;
    }
    // If one control fails, the whole window goes; WM_NCDESTROY then drops the control objects
    // made so far.
    if (!CreateControls(templateId)) {
        DestroyWindow();
        return FALSE;
    }
    // A box the dialog shows while it starts runs a nested loop, in which
    // its window, and the object with its owner, may go.
    HWND hWnd = m_hWnd;
    SendMessage(WM_INITDIALOG);
    // If the handle no longer maps to this object, the dialog was destroyed during initialization,
    // so no member is touched.
    if (CWnd::FromHandle(hWnd) != this) return FALSE;
    if (showAsTemplateSays && (dialog->style & WS_VISIBLE) != 0) ShowWindow(SW_SHOW);
    return TRUE;
}

bool CDialog::CreateControls(UINT templateId) {
    // The template lookup cannot fail here, because CreateFromTemplate already found it.
    for (const DialogItemTemplate& item : FindDialogTemplate(templateId)->items) {
        auto control = MakeControlObject(item.windowClass);
        const CRect rect = PixelRect(item.x, item.y, item.cx, item.cy);
        // A class name that starts with "{" is a hosted control's class id and goes through
        // CreateControl; "EDIT", "BUTTON" and others are plain windows.
        const BOOL created =
            item.windowClass.starts_with("{")
                ? control->CreateControl(item.windowClass, item.title, item.style, rect, this,
                                         item.id)
                : control->Create(item.windowClass, item.title, item.style, rect, this, item.id);
        if (!created) return false;
        // The object is kept so the control's window has an object until a member takes it over or
        // the dialog is destroyed.
        m_templateControls.push_back(std::move(control));
    }
    return true;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    // The result is always TRUE: the exchange validates nothing.
    return TRUE;
}

// This first exchange is the one in which DDX_Control attaches the member controls.
BOOL CDialog::OnInitDialog() { return UpdateData(FALSE); }

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() { ShowWindow(SW_HIDE); }

void CDialog::OnCancel() { ShowWindow(SW_HIDE); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (msg->message != WM_KEYDOWN) return CWnd::PreTranslateMessage(msg);
    // A hosted control (a web page) takes its own Enter, as a form submits with it.
    const bool dialogEnter = msg->wParam == VK_RETURN && GetControlSite(msg->hwnd) == nullptr;
    if (msg->wParam == VK_ESCAPE || dialogEnter) {
        // Esc becomes IDCANCEL and Enter becomes IDOK; the key is then consumed.
        SendMessage(WM_COMMAND, msg->wParam == VK_ESCAPE ? IDCANCEL : IDOK);
        return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Message-map handlers come first, so a derived dialog can map IDOK or IDCANCEL itself and
    // skip OnOK or OnCancel.
    if (CWnd::OnCommand(wParam, lParam)) return TRUE;
    if (LOWORD(wParam) == IDOK) {
        OnOK();
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            // The result of OnInitDialog is the result of WM_INITDIALOG.
            return OnInitDialog();
        case WM_CLOSE:
            // A dialog's close box is its cancel.
            SendMessage(WM_COMMAND, IDCANCEL);
            return 0;
        case WM_NCDESTROY:
            // The controls' windows are gone; a new Create makes new ones.
            m_templateControls.clear();
            return CWnd::DefWindowProc(message, wParam, lParam);
        default:
            return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
