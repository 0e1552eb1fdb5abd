#include "ui/DlgUpdate.h"

#include "download/FDL.h"
#include "framework/windows/Paint.h"
#include "notify/NotificationCenter.h"
#include "service/UpdateKey.h"
#include "service/UpdateCheck.h"
#include "skin/ImageRoutines.h"
#include "skin/PremultiplyAlpha.h"
#include "skin/WindowRoutines.h"
#include "util/Version.h"

namespace {

constexpr UINT kUpdatePicture = 109;
// A picture that is not drawn by then (a window never exposed) does not hold
// the update back.
constexpr UINT kMaxWaitForPicture = 2000;

void PostStartUp() { PostNotification(NT_START_UP); }

}  // namespace

BEGIN_MESSAGE_MAP(CDlgUpdate, CDialog)
    MessageEntry<WM_PAINT>(&CDlgUpdate::OnPaint),
    MessageEntry<WM_ERASEBKGND>(&CDlgUpdate::OnEraseBkgnd),
END_MESSAGE_MAP()

CDlgUpdate::CDlgUpdate() : CDialog(IDD), m_update(m_process, UpdateSignerKey()) {}

void CDlgUpdate::PreSubclassWindow() { RemoveDialogFrame(this); }

BOOL CDlgUpdate::OnInitDialog() {
    CDialog::OnInitDialog();
    if (LoadPngResource(&m_image, kUpdatePicture)) {
        PremultiplyAlpha(&m_image);
        SetWindowPos(nullptr, 0, 0, m_image.GetWidth(), m_image.GetHeight(), SWP_NOMOVE);
        MakeLayeredWindow(this, &m_image);
    }
    // The check, sent at the start, is taken from the message loop once the
    // picture is on the screen, so the player sees it while the check runs.
    PostMessageWhenDrawn(WM_COMMAND, ID_CHECK_UPDATE, 0, kMaxWaitForPicture);
    return TRUE;
}

BOOL CDlgUpdate::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case ID_CHECK_UPDATE:
            OnCheckUpdate();
            return TRUE;
        case ID_UPDATE_DOWNLOADED:
            OnDownloadFinished(lParam != 0);
            return TRUE;
        default:
            return CDialog::OnCommand(wParam, lParam);
    }
}

void CDlgUpdate::OnPaint() {
    CPaintDC dc(this);
    if (!m_image.IsNull()) m_image.Draw(&dc, 0, 0);
}

BOOL CDlgUpdate::OnEraseBkgnd() { return TRUE; }

void CDlgUpdate::OnCheckUpdate() {
    ReplyBuffer reply;
    if (TakeUpdateCheck(reply) && CompareVersion(kClientVersion, reply.data()) == 1 &&
        m_update.Lock()) {
        if (StartDownload(reply.data())) return;
        m_update.Unlock();
    }
    PostStartUp();
}

bool CDlgUpdate::StartDownload(const std::string& version) {
    DLTaskInfo info;
    // A reply too long for the address is no update.
    info.szURL = m_update.SetupAddress(version);
    if (info.szURL.empty()) return false;
    const std::optional<UpdateManifest> setup = m_update.Prepare(version);
    if (!setup) return false;
    // Where the update finds it: the executable's folder, which the download
    // manager would take for an empty folder too.
    info.szSaveDir = m_update.Folder();
    info.szFileName = SelfUpdate::kSetupFileName;
    info.bOverwrite = true;
    info.nUserData = -1;
    info.pSink = this;
    // The release the operator signed, when the build checks; what a cut
    // transfer received stays for the next try.
    info.szSha256 = setup->sha256;
    info.nSize = setup->size;
    info.bResume = !setup->sha256.empty();
    FDL* downloads = FDL::GetInstance();
    try {
        downloads->StartWorker();
        if (downloads->AddTask(&info) != nullptr) return true;
    } catch (const CThreadException&) {
        // Neither the worker nor the task: the start goes on without them.
    }
    downloads->StopWorker();
    return false;
}

void CDlgUpdate::OnTaskEnd(IDLTask* task) {
    const bool downloaded = task != nullptr && task->GetState() != DLS_FAILED;
    PostMessage(WM_COMMAND, ID_UPDATE_DOWNLOADED, downloaded ? 1 : 0);
}

void CDlgUpdate::OnDownloadFinished(bool success) {
    FDL::GetInstance()->StopWorker();
    if (success && m_update.Install()) return;
    m_update.Unlock();
    PostStartUp();
}
