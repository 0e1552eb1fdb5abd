#include "ui/DlgUpdate.h"

#include <fmt/printf.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "download/FDL.h"
#include "framework/platform/Platform.h"
#include "framework/windows/Paint.h"
#include "notify/NotificationCenter.h"
#include "service/OperatorHosts.h"
#include "service/UpdateKey.h"
#include "service/UrlFetch.h"
#include "skin/ImageRoutines.h"
#include "skin/PremultiplyAlpha.h"
#include "skin/WindowRoutines.h"
#include "util/Log.h"
#include "util/Paths.h"
#include "util/ProcessStart.h"
#include "util/Text.h"
#include "util/Version.h"

namespace {

constexpr UINT kUpdatePicture = 109;
constexpr char kSetupFileName[] = "KobSetup.exe";
// Beside the executable: held by the copy that installs, from before the
// download until it ends.
constexpr char kInstallLock[] = "update.lock";
// A picture that is not drawn by then (a window never exposed) does not hold
// the update back.
constexpr UINT kMaxWaitForPicture = 2000;
// The download address's buffer holds 511 UTF-16 units.
constexpr std::size_t kMaxSetupAddress = 511;

void PostStartUp() { PostNotification(NT_START_UP); }

}  // namespace

BEGIN_MESSAGE_MAP(CDlgUpdate, CDialog)
    MessageEntry<WM_PAINT>(&CDlgUpdate::OnPaint),
    MessageEntry<WM_ERASEBKGND>(&CDlgUpdate::OnEraseBkgnd),
END_MESSAGE_MAP()

CDlgUpdate::CDlgUpdate() : CDialog(IDD) {}

void CDlgUpdate::PreSubclassWindow() { RemoveDialogFrame(this); }

BOOL CDlgUpdate::OnInitDialog() {
    CDialog::OnInitDialog();
    if (LoadPngResource(&m_image, kUpdatePicture)) {
        PremultiplyAlpha(&m_image);
        SetWindowPos(nullptr, 0, 0, m_image.GetWidth(), m_image.GetHeight(), SWP_NOMOVE);
        MakeLayeredWindow(this, &m_image);
    }
    // The check holds the UI thread: it starts from the message loop once the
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
    const std::string script = AdminHost() + "/VexlinUpdate.php";
    if (GetURLRet(script.c_str(), reply) && CompareVersion(kClientVersion, reply.data()) == 1 &&
        LockInstall()) {
        if (StartDownload(reply.data())) return;
        m_installLock.Release();
    }
    PostStartUp();
}

bool CDlgUpdate::LockInstall() {
    const std::string exePath = GetModuleFileName();
    const std::string lockPath = exePath.substr(0, exePath.find_last_of('/') + 1) + kInstallLock;
    if (!m_installLock.TryLock(lockPath) && errno != EWOULDBLOCK) {
        WriteLog("打开升级锁文件%s失败！错误码：%d", lockPath, errno);
        return false;
    }
    // Another copy installs now, or has installed and ended before its setup
    // put the executable back under this copy's name: this one leaves it be.
    if (!m_installLock.IsHeld() || exePath != GetStartModuleFileName()) {
        m_installLock.Release();
        WriteLog("另一个进程正在升级，跳过本次升级。");
        return false;
    }
    return true;
}

bool CDlgUpdate::StartDownload(const std::string& version) {
    DLTaskInfo info;
    // The reply goes into the address as it came, bytes that cannot stand in
    // an address escaped; one too long for the address is no update.
    info.szURL = ResourceHost() + "/tavro/" + kSetupFileName + "?version=" + EscapeUrlBytes(version);
    if (Utf16Length(info.szURL) > kMaxSetupAddress) return false;
    info.szFileName = kSetupFileName;
    info.bOverwrite = true;
    info.nUserData = -1;
    info.pSink = this;
    info.szSignerKey = UpdateSignerKey();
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
    if (success) {
        InstallFailure failure = InstallFailure::kRename;
        try {
            failure = Install();
        } catch (...) {
            // Whatever went wrong, the client goes on with its own version.
        }
        if (failure == InstallFailure::kNone) return;
        if (failure == InstallFailure::kRename) {
            WriteLog("重命名和启动新进程遭遇Exception[Error Code = %d]！", GetLastError());
        }
    }
    m_installLock.Release();
    PostStartUp();
}

CDlgUpdate::InstallFailure CDlgUpdate::Install() {
    const std::string exePath = GetModuleFileName();
    std::string backupPath = exePath + kClientVersion;
    if (FileExists(backupPath) && !DeleteFile(backupPath)) {
        WriteLog("删除同名文件失败:%s，将使用随机名字。", backupPath);
        backupPath = fmt::sprintf("%s%d", exePath, std::rand() % 10000);
    }
    if (!MoveFile(exePath, backupPath)) return InstallFailure::kRename;
    const std::string setupPath = GetModuleDir() + kSetupFileName;
    // The download arrives as a plain file; a program needs its execute bits.
    MakeExecutable(setupPath);
    // The setup finds the executable by these, whatever name it was moved to.
    const std::vector<std::string> environment =
        StartEnvironmentWith({{"VEXLIN_BACKUP", backupPath}, {"VEXLIN_EXECUTABLE", exePath}});
    if (CreateProcess(setupPath, DETACHED_PROCESS, environment)) {
        ExitProcess(0);
        return InstallFailure::kNone;
    }
    WriteLog("启动新进程失败[Error Code = %d]！%s", GetLastError(), exePath);
    return MoveFile(backupPath, exePath) ? InstallFailure::kSetupNotStarted
                                         : InstallFailure::kRename;
}
